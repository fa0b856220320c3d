"""Mail server for the status mail tests.

Listens on 127.0.0.1 on a free port (or the one given with "--port") and prints the port on the first line of its output. Every message is
stored raw as NNNN.eml in the folder given as the only argument, beside NNNN.json with the envelope and a
decoded view (headers, body lines, attachments with their type and their data in base64). Every connection adds a line to
connections.log. Recipients whose address starts with "refuse" are refused, and a message to one whose
address starts with "data-refused" is refused after its data.

Options after the folder make the server hard to talk to: "--greeting-delay SECONDS" sends the greeting
only after that long, "--silent-quit" takes the farewell and never answers it, "--stall-after COUNT" takes
that many messages and never answers the data of the next.

"--tls FOLDER" takes the certificate made by make_test_ca.py in that folder and offers STARTTLS, or with
"--implicit-tls" speaks TLS from the start; "--certificate expired" or "--certificate otherhost" takes one of
the certificates a client must refuse. "--login USER:PASSWORD" requires that log-in before a mail is
taken ("--exclude-auth MECHANISM" leaves a mechanism out); every log-in attempt adds a line to auth.log:
mechanism, user, "tls" or "plain", "ok" or "refused". A log-in without TLS is allowed only when the
server has no TLS at all, so tests can see a client that would send its password in the clear.
"""
import argparse
import asyncio
import base64
import email
import json
import os
import ssl
from email import policy

from aiosmtpd.smtp import MISSING, SMTP, AuthResult

ARGUMENTS = argparse.ArgumentParser()
ARGUMENTS.add_argument("folder")
ARGUMENTS.add_argument("--port", type=int, default=0)
ARGUMENTS.add_argument("--greeting-delay", type=float, default=0)
ARGUMENTS.add_argument("--silent-quit", action="store_true")
ARGUMENTS.add_argument("--stall-after", type=int)
ARGUMENTS.add_argument("--tls")
ARGUMENTS.add_argument("--implicit-tls", action="store_true")
ARGUMENTS.add_argument("--certificate", default="server")
ARGUMENTS.add_argument("--login")
ARGUMENTS.add_argument("--exclude-auth", action="append", default=[])
ARGUMENTS.add_argument("--drop-at")
ARGUMENTS.add_argument("--wrong-reply-at")
ARGUMENTS.add_argument("--auth-challenge")
OPTIONS = ARGUMENTS.parse_args()
FOLDER = OPTIONS.folder


def decoded_view(envelope):
    message = email.message_from_bytes(envelope.original_content, policy=policy.default)
    body_part = message.get_body(preferencelist=("plain",))
    body = body_part.get_content().replace("\r\n", "\n")
    lines = body.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    attachments = []
    for part in message.iter_attachments():
        attachments.append({
            "name": part.get_filename(),
            "type": part.get_content_type(),
            "charset": part.get_content_charset(),
            # What a mail program shows of a text: decoded with the character set the part names.
            "text": part.get_content() if part.get_content_maintype() == "text" else None,
            "encoding": part.get("Content-Transfer-Encoding", ""),
            "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
        })
    headers = {name: str(message[name]) for name in ("From", "Sender", "To", "Cc", "Subject", "Date", "Message-ID")
               if message[name] is not None}
    return {
        "mail_from": envelope.mail_from,
        "rcpt_tos": envelope.rcpt_tos,
        "headers": headers,
        "body_encoding": body_part.get("Content-Transfer-Encoding", ""),
        "body_charset": body_part.get_content_charset(),
        "body_lines": lines,
        "attachments": attachments,
    }


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if OPTIONS.stall_after is not None and self.count >= OPTIONS.stall_after:
            await asyncio.Event().wait()
        if any(address.startswith("data-refused") for address in envelope.rcpt_tos):
            return "554 5.6.0 Message refused"
        self.count += 1
        base = os.path.join(FOLDER, "%04d" % self.count)
        with open(base + ".eml", "wb") as raw:
            raw.write(envelope.original_content)
        # Written under another name first, so a reader never sees half a file.
        with open(base + ".tmp", "w", encoding="utf-8") as view:
            json.dump(decoded_view(envelope), view, ensure_ascii=False)
        os.rename(base + ".tmp", base + ".json")
        return "250 Message accepted"


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        self.greeted = False
        with open(os.path.join(FOLDER, "connections.log"), "a") as log:
            log.write("connect\n")
        super().connection_made(transport)

    async def push(self, status):
        if not self.greeted:
            self.greeted = True
            await asyncio.sleep(OPTIONS.greeting_delay)
        await super().push(status)

    async def misbehaves(self, command):
        if OPTIONS.drop_at == command:
            self.transport.close()
            return True
        if OPTIONS.wrong_reply_at == command:
            await super().push("354 Hallo, hier spricht kein Mailserver")
            return True
        return False

    async def smtp_EHLO(self, arg):
        if not await self.misbehaves("EHLO"):
            await super().smtp_EHLO(arg)

    async def smtp_AUTH(self, arg):
        if not await self.misbehaves("AUTH"):
            await super().smtp_AUTH(arg)

    async def auth_CRAM__MD5(self, server, args):
        response = await server.challenge_auth(OPTIONS.auth_challenge or "", encode_to_b64=False)
        # A client that gives up with "*" has had its answer from challenge_auth.
        return AuthResult(success=False, handled=response is MISSING)

    async def smtp_MAIL(self, arg):
        if not await self.misbehaves("MAIL"):
            await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        if not await self.misbehaves("RCPT"):
            await super().smtp_RCPT(arg)

    async def smtp_DATA(self, arg):
        if not await self.misbehaves("DATA"):
            await super().smtp_DATA(arg)

    async def smtp_QUIT(self, arg):
        if OPTIONS.silent_quit:
            await asyncio.Event().wait()
        await super().smtp_QUIT(arg)


def authenticate(server, session, envelope, mechanism, auth_data):
    user = auth_data.login.decode("utf-8", "replace")
    password = auth_data.password.decode("utf-8", "replace")
    encrypted = server.transport.get_extra_info("ssl_object") is not None
    accepted = "%s:%s" % (user, password) == OPTIONS.login
    with open(os.path.join(FOLDER, "auth.log"), "a") as log:
        log.write("%s %s %s %s\n" % (mechanism, user, "tls" if encrypted else "plain",
                                      "ok" if accepted else "refused"))
    return AuthResult(success=accepted, handled=False)


def tls_context():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    base = os.path.join(OPTIONS.tls, OPTIONS.certificate)
    context.load_cert_chain(base + ".pem", base + ".key")
    return context


def server_options():
    options = {"hostname": "localhost"}
    if OPTIONS.tls and not OPTIONS.implicit_tls:
        options["tls_context"] = tls_context()
    # CRAM-MD5 is there only to send the challenge asked for.
    options["auth_exclude_mechanism"] = OPTIONS.exclude_auth + ([] if OPTIONS.auth_challenge else ["CRAM-MD5"])
    if OPTIONS.login:
        options.update(authenticator=authenticate, auth_required=True,
                       auth_require_tls=bool(OPTIONS.tls and not OPTIONS.implicit_tls))
    return options


async def main():
    handler = Handler()
    loop = asyncio.get_running_loop()
    implicit = tls_context() if OPTIONS.implicit_tls else None
    server = await loop.create_server(lambda: RecordingSMTP(handler, **server_options()), "127.0.0.1", OPTIONS.port,
                                      ssl=implicit)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
