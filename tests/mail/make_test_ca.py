"""Makes a certificate authority for one test run and a server certificate it signed.

Writes into the folder given as the only argument: ca.pem (the authority, to be trusted by the client),
server.pem and server.key (for localhost and 127.0.0.1, valid from yesterday for a week), and two
certificates a client must refuse: expired.pem/.key (for the same names, expired yesterday) and
otherhost.pem/.key (valid, but for mail.example.org only). The keys are fresh for every run, so no key of
the tests is kept anywhere.
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

FOLDER = sys.argv[1]
NOW = datetime.datetime.now(datetime.timezone.utc)


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def certificate(subject, key, issuer, issuer_key, is_authority, extensions, valid_days=(-1, 7)):
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(NOW + datetime.timedelta(days=valid_days[0]))
               .not_valid_after(NOW + datetime.timedelta(days=valid_days[1]))
               .add_extension(x509.BasicConstraints(ca=is_authority, path_length=None), critical=True))
    for extension in extensions:
        builder = builder.add_extension(extension, critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def write(file_name, data):
    path = os.path.join(FOLDER, file_name)
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, 0o644)


authority_key = ec.generate_private_key(ec.SECP256R1())
authority = certificate("velmorCron Test-CA", authority_key, "velmorCron Test-CA", authority_key, True,
                        [x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                                       data_encipherment=False, key_agreement=False, key_cert_sign=True,
                                       crl_sign=True, encipher_only=False, decipher_only=False)])
LOOPBACK = [x509.SubjectAlternativeName([x509.DNSName("localhost"),
                                          x509.IPAddress(ipaddress.ip_address("127.0.0.1"))])]
OTHER_HOST = [x509.SubjectAlternativeName([x509.DNSName("mail.example.org")])]
PEM = serialization.Encoding.PEM
write("ca.pem", authority.public_bytes(PEM))
for base, subject, names, valid_days in (("server", "localhost", LOOPBACK, (-1, 7)),
                                         ("expired", "localhost", LOOPBACK, (-10, -1)),
                                         ("otherhost", "mail.example.org", OTHER_HOST, (-1, 7))):
    key = ec.generate_private_key(ec.SECP256R1())
    cert = certificate(subject, key, "velmorCron Test-CA", authority_key, False, names, valid_days)
    write(base + ".pem", cert.public_bytes(PEM))
    # Readable by the POP3 server's own users too; the folder is the test's temporary one.
    write(base + ".key", key.private_bytes(PEM, serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
