#include "vmc_curlmail.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace vmc {
namespace {

constexpr const char* AbortText = "Abgebrochen, das Programm wird beendet.";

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

// One easy handle for one dialogue, with the time-outs, the abort check and the server's error lines
// that every dialogue shares. It owns the lists and the MIME tree it was given.
class TCurlSession {
public:
    TCurlSession(const TMailTimeouts& timeouts, const std::atomic<bool>& abort);
    ~TCurlSession();
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    CURL* Handle() const { return FCurl; }
    void SetList(CURLoption option, const std::vector<std::string>& items);
    curl_mime* NewMime();
    // The scheme, port, encryption, trusted authorities and log-in of the server.
    void SetServer(const char* scheme, const char* tlsScheme, int plainPort, int tlsPort,
                   const TMailConnection& server);
    TMailResult Perform();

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
    std::optional<std::string> ClearerText(CURLcode code, long reply) const;
    std::string CertificateText() const;
    void NoteServerLines(std::string_view text);
    void SetTimeouts(const TMailTimeouts& timeouts);
    void SetCallbacks();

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
    std::string FAddress;
    std::string FUrl;
    std::vector<curl_slist*> FLists;
    curl_mime* FMime = nullptr;
};

TCurlSession::TCurlSession(const TMailTimeouts& timeouts, const std::atomic<bool>& abort)
    : FCurl((InitCurlOnce(), curl_easy_init())), FAbort(abort), FConnectLimit(timeouts.Connect),
      FQuitLimit(timeouts.Quit) {
    if (!FCurl)
        throw std::runtime_error("libcurl kann nicht gestartet werden.");
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    // The connection ends inside the transfer, where the time-outs and the abort check still apply to
    // the farewell; a connection kept for later would say goodbye in the clean-up, beyond their reach.
    curl_easy_setopt(FCurl, CURLOPT_FORBID_REUSE, 1L);
    SetTimeouts(timeouts);
    SetCallbacks();
}

TCurlSession::~TCurlSession() {
    curl_easy_cleanup(FCurl);
    curl_mime_free(FMime);
    for (curl_slist* list : FLists)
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
    if (!server.CaFile.empty())
        curl_easy_setopt(FCurl, CURLOPT_CAINFO, server.CaFile.c_str());
    if (!server.User.empty()) {
        curl_easy_setopt(FCurl, CURLOPT_USERNAME, server.User.c_str());
        curl_easy_setopt(FCurl, CURLOPT_PASSWORD, server.Password.c_str());
    }
}

void TCurlSession::SetList(CURLoption option, const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items)
        list = curl_slist_append(list, item.c_str());
    FLists.push_back(list);
    curl_easy_setopt(FCurl, option, list);
}

curl_mime* TCurlSession::NewMime() {
    curl_mime_free(FMime);
    FMime = curl_mime_init(FCurl);
    return FMime;
}

TMailResult TCurlSession::Perform() {
    if (FAbort)
        return TMailError{AbortText};
    const CURLcode code = curl_easy_perform(FCurl);
    if (code == CURLE_OK)
        return std::nullopt;
    if ((code == CURLE_COULDNT_CONNECT || FHandshakeOverdue) && !FConnectError.empty())
        return TMailError{FConnectError};
    long reply = 0;
    curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &reply);
    const std::string detail = TrimmedRight(FErrorBuffer[0] != 0 ? FErrorBuffer : curl_easy_strerror(code));
    std::string text = ClearerText(code, reply).value_or("");
    text += text.empty() ? detail : " (" + detail + ")";
    if (!FServerError.empty() && text.find(FServerError) == std::string::npos)
        text += " (Server: " + FServerError + ")";
    return TMailError{text, reply >= 500 && reply < 600};
}

// What the user can act on, in place of curl's terse texts for the faults of a set-up.
std::optional<std::string> TCurlSession::ClearerText(CURLcode code, long reply) const {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return CertificateText();
    case CURLE_SSL_CONNECT_ERROR:
        return "Die verschlüsselte Verbindung kam nicht zustande";
    case CURLE_USE_SSL_FAILED:
        return "Der Server bietet keine Verschlüsselung mit STARTTLS an; es wurde nichts gesendet";
    case CURLE_LOGIN_DENIED:
        return "Anmeldung abgelehnt: Benutzername oder Passwort falsch";
    default:
        break;
    }
    if (reply == 530)
        return "Der Server verlangt eine Anmeldung";
    return std::nullopt;
}

// curl checks the name itself, after the chain and without a verify code of its own; only its text
// tells that the name was wrong.
std::string TCurlSession::CertificateText() const {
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

// The farewell comes after the work is done; a server that does not answer it costs no more time.
bool TCurlSession::FarewellOverdue() const {
    return FQuitSent && TClock::now() - *FQuitSent >= FQuitLimit;
}

int TCurlSession::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* session = static_cast<TCurlSession*>(self);
    const std::string_view text(data, size);
    // Only what the server says is looked at; what is sent carries the password, and only the
    // farewell is noted.
    if (type == CURLINFO_HEADER_IN)
        session->NoteServerLines(text);
    else if (type == CURLINFO_HEADER_OUT && text.starts_with("QUIT") && !session->FQuitSent)
        session->FQuitSent = TClock::now();
    else if (type == CURLINFO_HEADER_OUT && (text.starts_with("STARTTLS") || text.starts_with("STLS")))
        session->FHandshakeStart = TClock::now();
    return 0;
}

void TCurlSession::NoteServerLines(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string line = TrimmedRight(std::string(text.substr(0, end)));
        if (IsServerErrorLine(line))
            FServerError = line;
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
        FConnectError = AbortText;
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
const char* ContentType(const std::string& shownName) {
    std::string extension = shownName.substr(std::min(shownName.rfind('.'), shownName.size()));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return "image/png";
    if (extension == ".txt")
        return "text/plain";
    return "application/octet-stream";
}

void AddAttachment(curl_mime* mime, const TLoadedAttachment& attachment) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, attachment.Data.data(), attachment.Data.size());
    curl_mime_type(part, ContentType(attachment.ShownName));
    curl_mime_encoder(part, "base64");
    const std::string disposition = "Content-Disposition: " + AttachmentDisposition(attachment.ShownName);
    curl_mime_headers(part, curl_slist_append(nullptr, disposition.c_str()), 1);
}

} // namespace

std::string HostWithPort(const std::string& host, int defaultPort) {
    const size_t colon = host.rfind(':');
    const bool hasPort = colon != std::string::npos && colon + 1 < host.size() &&
                         host.find_first_not_of("0123456789", colon + 1) == std::string::npos;
    return hasPort ? host : host + ":" + std::to_string(defaultPort);
}

TMailResult SendSmtp(const TMailConnection& server, const TOutgoingMail& mail, const TMailTimeouts& timeouts,
                     const std::atomic<bool>& abort) {
    TCurlSession session(timeouts, abort);
    CURL* curl = session.Handle();
    session.SetServer("smtp", "smtps", server.Encryption == meStartTls ? 587 : 25, 465, server);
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

TMailResult Pop3LogIn(const TMailConnection& server, const TMailTimeouts& timeouts,
                      const std::atomic<bool>& abort) {
    TCurlSession session(timeouts, abort);
    CURL* curl = session.Handle();
    session.SetServer("pop3", "pop3s", 110, 995, server);
    // A command without an answer body: the log-in is all that is wanted, the clean-up quits.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return session.Perform();
}

} // namespace vmc
