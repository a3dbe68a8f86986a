"""FTP server on 127.0.0.1 for tests.

Prints "PORT <n>" once it listens, then serves until its standard input
closes. --cut-first-stor K breaks off the first STOR after K bytes: the file
keeps K bytes and the client is told "426"; with --cut-every-stor every STOR
and APPE breaks off after K bytes of its own. --without-size makes the server
answer SIZE as an unknown command. --command-log FILE appends the name of
every STOR and APPE command to FILE, one a line.
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--account", nargs=3, action="append", default=[],
                    metavar=("USER", "PASSWORD", "PERMISSIONS"))
parser.add_argument("--cut-first-stor", type=int, default=-1)
parser.add_argument("--cut-every-stor", action="store_true")
parser.add_argument("--without-size", action="store_true")
parser.add_argument("--command-log")
args = parser.parse_args()

logging.basicConfig(level=logging.WARNING, stream=sys.stderr)


class CuttingDTPHandler(DTPHandler):
    cuts_left = 1 if args.cut_first_stor >= 0 else 0

    def handle_read(self):
        start = getattr(self, "start_size", None)
        if start is None:
            self.file_obj.flush()
            start = self.start_size = self.file_obj.tell()
        DTPHandler.handle_read(self)
        every = args.cut_every_stor and self.cmd in ("STOR", "APPE")
        if ((every or (CuttingDTPHandler.cuts_left and self.cmd == "STOR")) and not self._closed
                and self.tot_bytes_received >= args.cut_first_stor):
            CuttingDTPHandler.cuts_left = max(0, CuttingDTPHandler.cuts_left - 1)
            self.file_obj.flush()
            self.file_obj.truncate(start + args.cut_first_stor)
            self._resp = ("426 Connection closed; transfer aborted.", logging.warning)
            self.close()

    handle_read_event = handle_read


authorizer = DummyAuthorizer()
for user, password, permissions in args.account:
    authorizer.add_user(user, password, args.root, perm=permissions)

class LoggingFTPHandler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        if args.command_log and cmd in ("STOR", "APPE"):
            with open(args.command_log, "a") as log:
                log.write(cmd + "\n")
        FTPHandler.pre_process_command(self, line, cmd, arg)


handler = LoggingFTPHandler
handler.authorizer = authorizer
handler.dtp_handler = CuttingDTPHandler
handler.banner = "test server ready"
handler.auth_failed_timeout = 0
handler.passive_ports = None
if args.without_size:
    handler.proto_cmds = {k: v for k, v in handler.proto_cmds.items() if k != "SIZE"}

server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.address[1], flush=True)


def exit_when_parent_goes():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=exit_when_parent_goes, daemon=True).start()
server.serve_forever(handle_exit=False)
