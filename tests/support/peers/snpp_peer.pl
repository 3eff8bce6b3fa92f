#!/usr/bin/perl
# The paging suites' server: the module's own SNPP server, one client at a time, with pager ids
# as the module checks them (digits, at least seven). Every page that SEND delivers, and every
# CALL, is written to OUTFILE at once as a line: "PAGE <id> <text with \n for line ends>" or
# "CALL <caller id>".
#   snpp_peer.pl PORT OUTFILE
use strict;
use warnings;
use Net::SNPP::Server;

my ($port, $out) = @ARGV;
$| = 1;

sub record {
    open(my $fh, '>>', $out) or die "$out: $!";
    print $fh "@_\n";
    close $fh;
}

my $server = Net::SNPP::Server->new(Port => $port, BindTo => '127.0.0.1', Timeout => 30);
$server->callback('write_log', sub { });
$server->callback('process_page', sub {
    my ($pager, $page) = @_;
    (my $text = $page->{mess} // '') =~ s/\n/\\n/g;
    record("PAGE $pager->[0] $text");
    return 1;
});
$server->custom_command('CALL', sub { record("CALL @_"); ("250 Caller ID Accepted", 1) });
print "READY $port\n";
while (my $client = $server->client()) { $server->handle_client($client); }
