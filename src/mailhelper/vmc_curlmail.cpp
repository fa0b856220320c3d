#include "vmc_curlmail.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace vmc {
namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsServerErrorLine(std::string_view line) {
    return line.starts_with("-ERR") || (line.size() >= 3 && (line[0] == '4' || line[0] == '5') &&
                                        std::isdigit(static_cast<unsigned char>(line[1])) &&
                                        std::isdigit(static_cast<unsigned char>(line[2])));
}

std::string TrimmedRight(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// The address as it is written in a message: "127.0.0.1 Port 25", "[::1] Port 25".
std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "] Port " + std::to_string(ntohs(v6->sin6_port));
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + " Port " + std::to_string(ntohs(v4->sin_port));
}

// Where the dialogue stands, by the last command sent: it names the step at which a server broke off.
enum TMailPhase { phGreeting, phTls, phLogIn, phSender, phRecipient, phData };

struct TCommandPhase {
    std::string_view Command;
    TMailPhase Phase;
};

// The commands of SMTP and POP3 that begin a step. A line of a log-in sent after its command carries
// credentials, begins with none of these and leaves the step as it is; so does the farewell, which curl
// also says after a refusal, whose step is the one to name.
constexpr TCommandPhase CommandPhases[] = {
    {"EHLO ", phGreeting},     {"HELO ", phGreeting}, {"STARTTLS\r", phTls}, {"STLS\r", phTls},
    {"AUTH ", phLogIn},        {"USER ", phLogIn},    {"PASS ", phLogIn},    {"MAIL FROM:", phSender},
    {"RCPT TO:", phRecipient}, {"DATA\r", phData},
};

const char* PhaseText(TMailPhase phase) {
    switch (phase) {
    case phGreeting:
        return "bei der Begrüßung";
    case phTls:
        return "beim Aushandeln der Verschlüsselung";
    case phLogIn:
        return "bei der Anmeldung";
    case phSender:
        return "bei der Absenderadresse";
    case phRecipient:
        return "bei den Empfängeradressen";
    case phData:
        return "bei der Übertragung der Mail";
    }
    return "";
}

// Without log-in, a server that wants one often refuses the sender or the recipients instead of saying so.
constexpr const char* LogInSwitch = "unter „Mailversand“ „SMTP-Server erfordert Anmeldung“ einschalten";

// "AB:CD:..." of the certificate's SHA-256 digest: what the user compares with the server's own.
std::string Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0)
            text += ':';
        text += Digits[digest[i] >> 4];
        text += Digits[digest[i] & 0x0F];
    }
    return text;
}

// One easy handle for one dialogue, with the time-outs, the abort check and the server's error lines
// that every dialogue shares. It owns the lists and the MIME tree it was given. Its transfers share one
// connection while the server keeps it; curl closes it after a transfer that failed, and the next one
// connects anew.
class TCurlSession {
public:
    TCurlSession(const TMailTimeouts& timeouts, const std::atomic<bool>& abort);
    ~TCurlSession();
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    CURL* Handle() const { return FCurl; }
    // Replaces the list the option had; an empty list unsets it.
    void SetList(CURLoption option, const std::vector<std::string>& items);
    curl_mime* NewMime();
    // The scheme, port, encryption, trusted authorities and log-in of the server.
    void SetServer(const char* scheme, const char* tlsScheme, int plainPort, int tlsPort,
                   const TMailConnection& server);
    TMailResult Perform();
    // The last transfer failed because the server refused its mail with an error reply to the
    // recipients or the mail itself (or the sender, unless it asked for a log-in): another mail may go.
    bool RefusedTheMail() const { return FRefusedTheMail; }
    // The farewell on the connection kept from the transfers before, if the server still holds it, within
    // the farewell's time-out; without one nothing is said.
    void SayGoodbye();
    // Closes a connection still kept without a farewell, which curl's clean-up would say beyond the
    // reach of the time-outs and the abort.
    void DropConnection();

private:
    using TClock = std::chrono::steady_clock;

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address);
    static int OnSocketOptions(void*, curl_socket_t, curlsocktype);
    bool Connect(int socket, const sockaddr* address, socklen_t length);
    bool WaitForConnection(int socket, TClock::time_point deadline);
    bool FarewellOverdue() const;
    bool HandshakeOverdue();
    TMailError Classify(CURLcode code, long reply) const;
    std::optional<TMailError> RefusalText(long reply) const;
    TMailError UnreadableAnswer() const;
    std::string CertificateText() const;
    std::string CertificateFault() const;
    static CURLcode OnSslContext(CURL*, void* context, void* self);
    static int OnVerify(int ok, X509_STORE_CTX* store);
    static int SessionIndex();
    void NoteServerLines(std::string_view text);
    void NoteCommand(std::string_view text);
    void SetTimeouts(const TMailTimeouts& timeouts);
    void SetCallbacks();
    // What one transfer noted of the dialogue; a transfer on a kept connection begins with the sender.
    void BeginTransfer();
    curl_socket_t KeptSocket() const;
    static size_t OnBody(char*, size_t size, size_t count, void*);

    CURL* FCurl;
    const std::atomic<bool>& FAbort;
    std::chrono::seconds FConnectLimit;
    std::chrono::seconds FQuitLimit;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
    std::string FServerError;
    std::string FConnectError;
    std::optional<TClock::time_point> FQuitSent;
    std::optional<TClock::time_point> FHandshakeStart;
    bool FHandshakeOverdue = false;
    bool FImplicitTls = false;
    bool FLogIn = false;
    bool FLogInCancelled = false; // curl broke off the log-in: it could not read the server's challenge
    std::string FLastServerLine;
    bool FAnswered = false; // the server said something after the last line sent
    bool FRefusedTheMail = false;
    TMailPhase FPhase = phGreeting;
    std::string FCaFile;
    std::string FFingerprint; // of the server's certificate, once the handshake has shown it
    std::string FAddress;
    std::string FUrl;
    std::map<CURLoption, curl_slist*> FLists;
    curl_mime* FMime = nullptr;
};

TCurlSession::TCurlSession(const TMailTimeouts& timeouts, const std::atomic<bool>& abort)
    : FCurl((InitCurlOnce(), curl_easy_init())), FAbort(abort), FConnectLimit(timeouts.Connect),
      FQuitLimit(timeouts.Quit) {
    if (!FCurl)
        throw std::runtime_error("libcurl kann nicht gestartet werden.");
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    SetTimeouts(timeouts);
    SetCallbacks();
}

TCurlSession::~TCurlSession() {
    DropConnection();
    curl_easy_cleanup(FCurl);
    curl_mime_free(FMime);
    for (const auto& [option, list] : FLists)
        curl_slist_free_all(list);
}

// curl's connect time-out would cover the server's greeting and the first answers too; a slow server
// that does answer gets the response time-out for each of them, and the network connection with its TLS
// handshake is timed by the session itself.
void TCurlSession::SetTimeouts(const TMailTimeouts& timeouts) {
    curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.Total.count()));
    curl_easy_setopt(FCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeouts.Response.count()));
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.LowSpeed.count()));
    curl_easy_setopt(FCurl, CURLOPT_TIMEOUT, static_cast<long>(timeouts.Total.count()));
}

void TCurlSession::SetCallbacks() {
    curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFOFUNCTION, &TCurlSession::OnProgress);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
    // The debug channel is where curl shows the server's answers; nothing is printed.
    curl_easy_setopt(FCurl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGFUNCTION, &TCurlSession::OnDebug);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETFUNCTION, &TCurlSession::OnOpenSocket);
    curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_SOCKOPTFUNCTION, &TCurlSession::OnSocketOptions);
    // Whatever a server sends as a body must not reach the helper's output, which carries its answers.
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, &TCurlSession::OnBody);
}

size_t TCurlSession::OnBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

// STARTTLS must succeed, or nothing is sent: the log-in would otherwise cross the network in the clear.
void TCurlSession::SetServer(const char* scheme, const char* tlsScheme, int plainPort, int tlsPort,
                             const TMailConnection& server) {
    FImplicitTls = server.Encryption == meTls;
    FUrl = std::string(FImplicitTls ? tlsScheme : scheme) + "://" +
           HostWithPort(server.Host, FImplicitTls ? tlsPort : plainPort) + "/";
    curl_easy_setopt(FCurl, CURLOPT_URL, FUrl.c_str());
    curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, FImplicitTls ? tlsScheme : scheme);
    curl_easy_setopt(FCurl, CURLOPT_USE_SSL,
                     static_cast<long>(server.Encryption == meStartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    FCaFile = server.CaFile;
    curl_easy_setopt(FCurl, CURLOPT_SSL_CTX_FUNCTION, &TCurlSession::OnSslContext);
    curl_easy_setopt(FCurl, CURLOPT_SSL_CTX_DATA, this);
    FLogIn = !server.User.empty();
    if (FLogIn) {
        curl_easy_setopt(FCurl, CURLOPT_USERNAME, server.User.c_str());
        curl_easy_setopt(FCurl, CURLOPT_PASSWORD, server.Password.c_str());
    }
}

void TCurlSession::SetList(CURLoption option, const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items)
        list = curl_slist_append(list, item.c_str());
    curl_easy_setopt(FCurl, option, list);
    curl_slist*& kept = FLists[option];
    curl_slist_free_all(kept);
    kept = list;
}

curl_mime* TCurlSession::NewMime() {
    curl_mime_free(FMime);
    FMime = curl_mime_init(FCurl);
    return FMime;
}

void TCurlSession::BeginTransfer() {
    FErrorBuffer[0] = 0;
    FServerError.clear();
    FConnectError.clear();
    FQuitSent.reset();
    FHandshakeStart.reset();
    FHandshakeOverdue = false;
    FLogInCancelled = false;
    FLastServerLine.clear();
    FAnswered = false;
    FRefusedTheMail = false;
    FPhase = phGreeting;
}

TMailResult TCurlSession::Perform() {
    if (FAbort)
        return TMailError{MailAbortText};
    BeginTransfer();
    const CURLcode code = curl_easy_perform(FCurl);
    if (code == CURLE_OK)
        return std::nullopt;
    if ((code == CURLE_COULDNT_CONNECT || FHandshakeOverdue) && !FConnectError.empty())
        return TMailError{FConnectError};
    long reply = 0;
    curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &reply);
    FRefusedTheMail = !FAbort && FPhase >= phSender && reply != 530 && RefusalText(reply).has_value();
    TMailError error = Classify(code, reply);
    if (!FServerError.empty() && error.Text.find(FServerError) == std::string::npos)
        error.Text += " (Server: " + FServerError + ")";
    return error;
}

// German texts the user can act on, in place of curl's English ones; curl's own text stays in brackets
// only for faults without a text of their own.
TMailError TCurlSession::Classify(CURLcode code, long reply) const {
    const std::string phase = PhaseText(FPhase);
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        if (FAbort)
            return {MailAbortText};
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        return {CertificateText(), true, true};
    case CURLE_SSL_CACERT_BADFILE:
        return {"Die Datei der Zertifizierungsstellen „" + FCaFile + "“ kann nicht gelesen werden", true,
                true};
    case CURLE_SSL_CONNECT_ERROR:
        return {"Die verschlüsselte Verbindung kam nicht zustande"};
    case CURLE_USE_SSL_FAILED:
        return {"Der Server bietet keine Verschlüsselung mit STARTTLS an; es wurde nichts gesendet", true,
                true};
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return {"Die Verbindung wurde vom Server " + phase + " getrennt"};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        // curl says so too of a refusal after the mail's data, where servers refuse what they will not
        // take (too large, unwanted).
        return RefusalText(reply).value_or(UnreadableAnswer());
    case CURLE_LOGIN_DENIED:
        if (FLogInCancelled)
            return {"Die Antwort des Servers bei der Anmeldung konnte nicht gelesen werden"};
        break;
    default:
        break;
    }
    if (const auto refusal = RefusalText(reply))
        return *refusal;
    // curl says the same when it cannot send and when the answer is not the one it waits for.
    if (code == CURLE_SEND_ERROR)
        return FAnswered ? UnreadableAnswer()
                         : TMailError{"Die Verbindung wurde vom Server " + phase + " getrennt"};
    if (code == CURLE_LOGIN_DENIED)
        return {"Anmeldung abgelehnt: Benutzername oder Passwort falsch", true, true};
    const std::string detail = TrimmedRight(FErrorBuffer[0] != 0 ? FErrorBuffer : curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT)
        return {"Keine Antwort des Servers " + phase + " (" + detail + ")"};
    return {"Fehler " + phase + " (" + detail + ")", reply >= 500 && reply < 600};
}

// An answer that is no answer to what was said, with the server's own words.
TMailError TCurlSession::UnreadableAnswer() const {
    std::string text =
        "Die Antwort des Servers " + std::string(PhaseText(FPhase)) + " konnte nicht gelesen werden";
    if (FAnswered && FServerError.empty())
        text += " (Server: " + FLastServerLine + ")";
    return {text};
}

// A refusal the server stated with an error reply; a 4xx reply may be gone at the next attempt. What the
// mail settings decide (log-in, sender, recipients) is held for changed settings.
std::optional<TMailError> TCurlSession::RefusalText(long reply) const {
    if (FServerError.empty() || reply < 400 || reply >= 600)
        return std::nullopt;
    const bool permanent = reply >= 500;
    const std::string hint =
        FLogIn ? std::string() : "; verlangt der Server eine Anmeldung, dann " + std::string(LogInSwitch);
    if (reply == 530)
        return TMailError{"Der Server verlangt eine Anmeldung" +
                              (FLogIn ? "" : "; " + std::string(LogInSwitch)),
                          permanent, true};
    switch (FPhase) {
    case phLogIn:
        return TMailError{permanent ? "Anmeldung abgelehnt: Benutzername oder Passwort falsch"
                                    : "Der Server hat die Anmeldung vorübergehend abgelehnt",
                          permanent, true};
    case phSender:
        return TMailError{"Der Server hat die Absenderadresse abgelehnt" + hint, permanent, true};
    case phRecipient:
        return TMailError{"Der Server hat die Empfängeradresse abgelehnt" + hint, permanent, true};
    case phData:
        return TMailError{"Der Server hat die Mail abgelehnt", permanent};
    default:
        return TMailError{
            "Der Server hat " + std::string(PhaseText(FPhase)) + " mit einem Fehler geantwortet", permanent};
    }
}

// curl checks the name itself, after the chain and without a verify code of its own; only its text
// tells that the name was wrong.
std::string TCurlSession::CertificateText() const {
    std::string text = CertificateFault();
    if (!FFingerprint.empty())
        text += " (SHA-256-Fingerabdruck des Zertifikats: " + FFingerprint + ")";
    return text;
}

std::string TCurlSession::CertificateFault() const {
    constexpr const char* WrongName = "Das Zertifikat des Servers gilt nicht für diesen Servernamen";
    if (std::string_view(FErrorBuffer).find("host name") != std::string_view::npos)
        return WrongName;
    long result = X509_V_OK;
    curl_easy_getinfo(FCurl, CURLINFO_SSL_VERIFYRESULT, &result);
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "Das Zertifikat des Servers ist abgelaufen";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "Das Zertifikat des Servers ist noch nicht gültig";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "Das Zertifikat des Servers stammt von einer unbekannten Zertifizierungsstelle";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return WrongName;
    default:
        return "Das Zertifikat des Servers ist ungültig";
    }
}

// The session that set up a TLS context, for the verify callback, which gets nothing else.
int TCurlSession::SessionIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The user's authorities are trusted in addition to the system's store, which curl has loaded already.
CURLcode TCurlSession::OnSslContext(CURL*, void* context, void* self) {
    auto* tls = static_cast<SSL_CTX*>(context);
    auto* session = static_cast<TCurlSession*>(self);
    if (!session->FCaFile.empty() &&
        X509_STORE_load_file(SSL_CTX_get_cert_store(tls), session->FCaFile.c_str()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_ex_data(tls, SessionIndex(), session);
    SSL_CTX_set_verify(tls, SSL_CTX_get_verify_mode(tls), &TCurlSession::OnVerify);
    return CURLE_OK;
}

// Notes the server's certificate, so that a refusal can name it; the verdict stays OpenSSL's.
int TCurlSession::OnVerify(int ok, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* session =
        ssl ? static_cast<TCurlSession*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), SessionIndex())) : nullptr;
    if (session && X509_STORE_CTX_get0_cert(store))
        session->FFingerprint = Fingerprint(X509_STORE_CTX_get0_cert(store));
    return ok;
}

int TCurlSession::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* session = static_cast<TCurlSession*>(self);
    return session->FAbort || session->FarewellOverdue() || session->HandshakeOverdue() ? 1 : 0;
}

// The TLS handshake is part of connecting: a server that takes the connection and never completes the
// handshake is as unreachable as one that never takes it.
bool TCurlSession::HandshakeOverdue() {
    if (!FHandshakeStart || TClock::now() - *FHandshakeStart < FConnectLimit)
        return false;
    curl_off_t done = 0;
    curl_easy_getinfo(FCurl, CURLINFO_APPCONNECT_TIME_T, &done);
    if (done > 0) {
        FHandshakeStart.reset();
        return false;
    }
    FHandshakeOverdue = true;
    FConnectError = "Keine Verbindung zu " + FAddress + ": TLS-Aushandlung nach " +
                    std::to_string(FConnectLimit.count()) + " s nicht abgeschlossen.";
    return true;
}

// Asks for nothing but an answer, on the kept connection only, and closes it at the end of the transfer,
// while the progress check still runs. The farewell's time-out counts from its first word.
void TCurlSession::SayGoodbye() {
    if (FAbort || KeptSocket() == CURL_SOCKET_BAD)
        return;
    SetList(CURLOPT_MAIL_RCPT, {});
    curl_easy_setopt(FCurl, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(FCurl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(FCurl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(FCurl, CURLOPT_FORBID_REUSE, 1L);
    BeginTransfer();
    FQuitSent = TClock::now();
    // Every mail has its answer by now; what becomes of the farewell changes none of them.
    curl_easy_perform(FCurl);
}

void TCurlSession::DropConnection() {
    if (const curl_socket_t socket = KeptSocket(); socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
}

// The socket of the connection curl keeps for the next transfer; none once it is closed.
curl_socket_t TCurlSession::KeptSocket() const {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(FCurl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK)
        return CURL_SOCKET_BAD;
    return socket;
}

// The farewell comes after the work is done; a server that does not answer it costs no more time.
bool TCurlSession::FarewellOverdue() const {
    return FQuitSent && TClock::now() - *FQuitSent >= FQuitLimit;
}

int TCurlSession::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* session = static_cast<TCurlSession*>(self);
    const std::string_view text(data, size);
    // Only what the server says is looked at; of what is sent, which carries the password, only the
    // command that begins a step.
    if (type == CURLINFO_HEADER_IN)
        session->NoteServerLines(text);
    else if (type == CURLINFO_HEADER_OUT)
        session->NoteCommand(text);
    return 0;
}

void TCurlSession::NoteCommand(std::string_view text) {
    // "*" alone cancels a log-in; curl sends it when it cannot decode what the server asked.
    if (FPhase == phLogIn && text.starts_with("*\r"))
        FLogInCancelled = true;
    if (text.starts_with("QUIT\r")) {
        if (!FQuitSent)
            FQuitSent = TClock::now();
        return;
    }
    FAnswered = false;
    const auto command = std::find_if(std::begin(CommandPhases), std::end(CommandPhases),
                                      [&](const TCommandPhase& c) { return text.starts_with(c.Command); });
    if (command == std::end(CommandPhases))
        return;
    FPhase = command->Phase;
    if (text.starts_with("AUTH "))
        FLogInCancelled = false; // the next mechanism gets its own verdict
    if (FPhase == phTls)
        FHandshakeStart = TClock::now();
}

// The answer to the farewell tells nothing about the step that failed before it.
void TCurlSession::NoteServerLines(std::string_view text) {
    if (FQuitSent)
        return;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string line = TrimmedRight(std::string(text.substr(0, end)));
        if (IsServerErrorLine(line))
            FServerError = line;
        if (!line.empty()) {
            FLastServerLine = line;
            FAnswered = true;
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

curl_socket_t TCurlSession::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    // Close-on-exec: the programs of jobs started meanwhile must not inherit the connection.
    const int socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->protocol);
    if (socket < 0)
        return CURL_SOCKET_BAD;
    if (static_cast<TCurlSession*>(self)->Connect(socket, &address->addr, address->addrlen))
        return socket;
    ::close(socket);
    return CURL_SOCKET_BAD;
}

int TCurlSession::OnSocketOptions(void*, curl_socket_t, curlsocktype) {
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

bool TCurlSession::Connect(int socket, const sockaddr* address, socklen_t length) {
    const TClock::time_point deadline = TClock::now() + FConnectLimit;
    int error = ::connect(socket, address, length) == 0 ? 0 : errno;
    if (error == EINPROGRESS)
        error = WaitForConnection(socket, deadline) ? 0 : ETIMEDOUT;
    if (error == 0) {
        socklen_t size = sizeof error;
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
    }
    FAddress = AddressText(address);
    if (error == 0) {
        if (FImplicitTls)
            FHandshakeStart = TClock::now();
        return true;
    }
    if (FAbort)
        FConnectError = MailAbortText;
    else if (error == ETIMEDOUT)
        FConnectError = "Keine Verbindung zu " + FAddress + ": Zeitüberschreitung nach " +
                        std::to_string(FConnectLimit.count()) + " s.";
    else
        FConnectError = "Keine Verbindung zu " + FAddress + ": " +
                        std::error_code(error, std::system_category()).message();
    return false;
}

// Waits in short steps, so that the end of the program need not wait for the whole limit.
bool TCurlSession::WaitForConnection(int socket, TClock::time_point deadline) {
    constexpr auto Step = std::chrono::milliseconds(100);
    pollfd watch{socket, POLLOUT, 0};
    while (!FAbort) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min(left, Step).count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

void AddBody(curl_mime* mime, const std::string& body) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, body.data(), body.size());
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_encoder(part, "quoted-printable");
}

// Receivers show pictures and texts at once when they are labelled so; anything else stays a plain file.
// A text is labelled UTF-8 (a text without a character set would mean ASCII, and umlauts would be
// garbled); a text file that is not UTF-8 is sent as a plain file.
const char* ContentType(const std::string& shownName, std::string_view data) {
    std::string extension = shownName.substr(std::min(shownName.rfind('.'), shownName.size()));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return "image/png";
    if (extension == ".txt")
        return IsUtf8(data) ? "text/plain; charset=utf-8" : "application/octet-stream";
    return "application/octet-stream";
}

void AddAttachment(curl_mime* mime, const TLoadedAttachment& attachment) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, attachment.Data.data(), attachment.Data.size());
    curl_mime_type(part, ContentType(attachment.ShownName, attachment.Data));
    curl_mime_encoder(part, "base64");
    const std::string disposition = "Content-Disposition: " + AttachmentDisposition(attachment.ShownName);
    curl_mime_headers(part, curl_slist_append(nullptr, disposition.c_str()), 1);
}

// One transaction: the sender, the recipients and the mail.
TMailResult SendOne(TCurlSession& session, const TOutgoingMail& mail) {
    CURL* curl = session.Handle();
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mail.From.c_str());
    session.SetList(CURLOPT_MAIL_RCPT, mail.To);
    session.SetList(CURLOPT_HTTPHEADER, mail.Headers);
    curl_mime* mime = session.NewMime();
    AddBody(mime, mail.Body);
    for (const TLoadedAttachment& attachment : mail.Attachments)
        AddAttachment(mime, attachment);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    return session.Perform();
}

} // namespace

std::string HostWithPort(const std::string& host, int defaultPort) {
    const size_t colon = host.rfind(':');
    const bool hasPort = colon != std::string::npos && colon + 1 < host.size() &&
                         host.find_first_not_of("0123456789", colon + 1) == std::string::npos;
    return hasPort ? host : host + ":" + std::to_string(defaultPort);
}

// A farewell is said only when the mails have run out: after an abort or a fault the connection is
// dropped.
void SendSmtpMails(const TMailConnection& server, const TMailTimeouts& timeouts,
                   const std::atomic<bool>& abort, const std::function<std::optional<TOutgoingMail>()>& next,
                   const std::function<bool(const TMailAnswer&)>& answer) {
    TCurlSession session(timeouts, abort);
    session.SetServer("smtp", "smtps", server.Encryption == meStartTls ? 587 : 25, 465, server);
    for (;;) {
        const std::optional<TOutgoingMail> mail = next();
        if (!mail) {
            session.SayGoodbye();
            return;
        }
        TMailAnswer result{SendOne(session, *mail), false};
        result.GoesOn = !abort && (!result.Result || session.RefusedTheMail());
        if (!answer(result) || !result.GoesOn)
            return;
    }
}

TMailResult Pop3LogIn(const TMailConnection& server, const TMailTimeouts& timeouts,
                      const std::atomic<bool>& abort) {
    TCurlSession session(timeouts, abort);
    CURL* curl = session.Handle();
    // The connection ends inside the transfer, where the time-outs and the abort check still apply to
    // the farewell; a connection kept for later would say goodbye in the clean-up, beyond their reach.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    session.SetServer("pop3", "pop3s", 110, 995, server);
    // A command without an answer body: the log-in is all that is wanted, the clean-up quits.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return session.Perform();
}

} // namespace vmc
