// The subcommands of the command-line host. Each takes the arguments after its own name and
// returns the process's exit code.
#pragma once

namespace tessaro::cli {

// A subcommand's usage text (from the table in main.cpp), and the same on standard error with
// the usage-error status 2.
const char* UsageOf(const char* name);
int UsageError(const char* name);

int RunDemo(int argc, char** argv);
int RunEncode(int argc, char** argv);
int RunDecode(int argc, char** argv);
int RunSmtp(int argc, char** argv);
int RunPop(int argc, char** argv);
int RunProps(int argc, char** argv);
int RunUdp(int argc, char** argv);
int RunMcast(int argc, char** argv);
int RunPing(int argc, char** argv);
int RunLdap(int argc, char** argv);
int RunSnmp(int argc, char** argv);
int RunMx(int argc, char** argv);
int RunLookup(int argc, char** argv);
int RunHttp(int argc, char** argv);
int RunMime(int argc, char** argv);
int RunFtp(int argc, char** argv);
int RunDialup(int argc, char** argv);
int RunTelnet(int argc, char** argv);
int RunRexec(int argc, char** argv);
int RunRsh(int argc, char** argv);
int RunImap(int argc, char** argv);
int RunNews(int argc, char** argv);
int RunPage(int argc, char** argv);

}  // namespace tessaro::cli
