"""Python's side of the MIME benchmark (run.sh), with the email package: prints the seconds
one run took.
  mime_bench.py encode FILE MESSAGE   a short text part and FILE as a base64 attachment
  mime_bench.py decode MESSAGE FILE   the attachment's decoded bytes into FILE.py-decoded,
                                      then compared with FILE"""
import email.policy
import sys
import time
from email.message import EmailMessage
from email.parser import BytesParser

mode, a, b = sys.argv[1:4]
if mode == "encode":
    start = time.perf_counter()
    with open(a, "rb") as f:
        data = f.read()
    msg = EmailMessage()
    msg.set_content("see the attachment\n")
    msg.add_attachment(data, maintype="application", subtype="octet-stream", filename="data.bin")
    with open(b, "wb") as f:
        f.write(msg.as_bytes(policy=email.policy.SMTP))
    print("%.6f" % (time.perf_counter() - start))
else:
    start = time.perf_counter()
    with open(a, "rb") as f:
        msg = BytesParser(policy=email.policy.default).parsebytes(f.read())
    part = list(msg.iter_attachments())[0]
    with open(b + ".py-decoded", "wb") as f:
        f.write(part.get_payload(decode=True))
    seconds = time.perf_counter() - start
    with open(b, "rb") as f, open(b + ".py-decoded", "rb") as g:
        if f.read() != g.read():
            sys.exit("mime_bench.py: the decoded attachment differs")
    print("%.6f" % seconds)
