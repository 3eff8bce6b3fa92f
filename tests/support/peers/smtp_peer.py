#!/usr/bin/python3
# A mail server for the suites: stores each message as raw bytes in OUTDIR, answers VRFY,
# gives a three-line EXPN reply, refuses recipients named refused*, takes AUTH PLAIN and LOGIN
# for smtpuser/smtppw without TLS (mail needs no login) and, with --no-ehlo, refuses EHLO.
# usage: smtp_peer.py PORT OUTDIR [--no-ehlo]
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult

port, outdir = int(sys.argv[1]), sys.argv[2]
NO_EHLO = "--no-ehlo" in sys.argv
os.makedirs(outdir, exist_ok=True)


class Handler:
    n = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # Addresses whose local part begins with "refused" are refused.
        if address.lower().startswith("refused"):
            return "550 5.1.1 Mailbox unavailable: %s" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_VRFY(self, server, session, envelope, address):
        return "250 Test User <%s>" % address

    async def handle_DATA(self, server, session, envelope):
        Handler.n += 1
        path = os.path.join(outdir, "%03d.eml" % Handler.n)
        with open(path, "wb") as f:
            f.write(("X-Helo: %s\r\nX-Mail-From: %s\r\nX-Rcpt-To: %s\r\n" % (
                session.host_name, envelope.mail_from, ",".join(envelope.rcpt_tos))).encode())
            f.write(envelope.original_content)
        return "250 OK queued as %d" % Handler.n


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == b"smtpuser" and auth_data.password == b"smtppw"
    return AuthResult(success=ok)


class PeerSMTP(SMTP):
    async def smtp_EHLO(self, arg):
        if NO_EHLO:
            await self.push("500 5.5.1 Command not recognized")
            return
        await super().smtp_EHLO(arg)

    async def smtp_EXPN(self, arg):
        await self.push("250-First User <first@example.com>")
        await self.push("250-Second User <second@example.com>")
        await self.push("250 Third User <third@example.com>")


async def main():
    loop = asyncio.get_running_loop()
    srv = await loop.create_server(
        lambda: PeerSMTP(Handler(), hostname="mail.example.com", decode_data=False,
                         enable_SMTPUTF8=False, authenticator=authenticate,
                         auth_require_tls=False),
        "127.0.0.1", port, reuse_address=True)
    print("READY", port, flush=True)
    await srv.serve_forever()


asyncio.run(main())
