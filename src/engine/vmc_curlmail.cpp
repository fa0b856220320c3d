/*
 * Runs one SMTP delivery or one POP3 log-in as a blocking libcurl call and turns its outcome into
 * an optional error text. SendSmtp and Pop3LogIn each build a fresh TCurlSession, set the options
 * of their protocol on its handle and finish with Perform. While curl works, it calls back into
 * the session, which checks the abort flag, notes the socket and picks error lines out of the
 * server's answers. The destructor uses the noted socket and the way the transfer ended to decide
 * whether the server still gets a farewell.
 */
#include "vmc_curlmail.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vmc {
namespace {

// curl_global_init must not race with itself, so call_once makes threads arriving together wait
// until the first has finished it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Matches POP3's "-ERR" and SMTP codes from 400 to 599: "550 No such user" and "550-No such"
// count, "250 OK" and "55" do not.
bool IsServerErrorLine(std::string_view line) {
    return line.starts_with("-ERR") || (line.size() >= 3 && (line[0] == '4' || line[0] == '5') &&
                                        std::isdigit(static_cast<unsigned char>(line[1])) &&
                                        std::isdigit(static_cast<unsigned char>(line[2])));
}

std::string TrimmedRight(std::string text) {
    // The cast to unsigned char is needed because isspace is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// One easy handle for one dialogue, with the time-outs, the abort check, the socket bookkeeping and the
// server's error lines that every dialogue shares. It owns the lists and the MIME tree it was given.
class TCurlSession {
public:
    TCurlSession(const TMailTimeouts& timeouts, const std::atomic<bool>& abort);
    ~TCurlSession();
    // Curl holds the addresses of this object and its error buffer, and the destructor frees what
    // the object owns, so a copy would free everything twice.
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    CURL* Handle() const { return FCurl; }
    void SetList(CURLoption option, const std::vector<std::string>& items);
    curl_mime* NewMime();
    TMailResult Perform();

private:
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address);
    static int OnCloseSocket(void* self, curl_socket_t socket);
    void NoteServerLines(std::string_view text);
    void SetTimeouts(const TMailTimeouts& timeouts);
    void SetCallbacks();

    CURL* FCurl;
    // A reference, so a change made by another thread during the transfer is seen; the flag must
    // outlive the session.
    const std::atomic<bool>& FAbort;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
    std::string FServerError;
    curl_socket_t FSocket = CURL_SOCKET_BAD;
    // Cleared by Perform after a time-out or an abort; the destructor then cuts the connection.
    bool FEndedInOrder = true;
    std::vector<curl_slist*> FLists;
    curl_mime* FMime = nullptr;
};

// The comma expression puts the global initialisation before curl_easy_init. If no handle comes
// back, the constructor throws, and the destructor does not run.
TCurlSession::TCurlSession(const TMailTimeouts& timeouts, const std::atomic<bool>& abort)
    : FCurl((InitCurlOnce(), curl_easy_init())), FAbort(abort) {
    if (!FCurl)
        throw std::runtime_error("libcurl kann nicht gestartet werden.");
    // Keeps curl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    SetTimeouts(timeouts);
    SetCallbacks();
}

TCurlSession::~TCurlSession() {
    // After a time-out or an abort the server is not waited for a second time: without a socket the
    // farewell that the clean-up sends fails at once.
    if ((!FEndedInOrder || FAbort) && FSocket != CURL_SOCKET_BAD)
        ::shutdown(FSocket, SHUT_RDWR);
    // The handle goes first: its clean-up can still call the callbacks with this object, and it
    // still points to the MIME tree and the lists freed below.
    curl_easy_cleanup(FCurl);
    curl_mime_free(FMime);
    for (curl_slist* list : FLists)
        curl_slist_free_all(list);
}

void TCurlSession::SetTimeouts(const TMailTimeouts& timeouts) {
    // curl_easy_setopt is variadic and reads a long here, so the counts are cast explicitly.
    curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.Connect.count()));
    curl_easy_setopt(FCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeouts.Response.count()));
    // Together with the next option: a transfer slower than 1 byte per second for LowSpeed
    // seconds, 60 by default, is ended as timed out.
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.LowSpeed.count()));
    curl_easy_setopt(FCurl, CURLOPT_TIMEOUT, static_cast<long>(timeouts.Total.count()));
}

void TCurlSession::SetCallbacks() {
    // Curl calls OnProgress only with this set to 0; without it an abort would go unnoticed during
    // a transfer.
    curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFOFUNCTION, &TCurlSession::OnProgress);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
    // The debug channel is where curl shows the server's answers; nothing is printed.
    curl_easy_setopt(FCurl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGFUNCTION, &TCurlSession::OnDebug);
    curl_easy_setopt(FCurl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETFUNCTION, &TCurlSession::OnOpenSocket);
    curl_easy_setopt(FCurl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETFUNCTION, &TCurlSession::OnCloseSocket);
    curl_easy_setopt(FCurl, CURLOPT_CLOSESOCKETDATA, this);
}

// The strings are copied into the list, but curl keeps only the pointer to the list itself, so
// FLists holds it until the handle is gone. Empty items give a null list.
void TCurlSession::SetList(CURLoption option, const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items)
        list = curl_slist_append(list, item.c_str());
    FLists.push_back(list);
    curl_easy_setopt(FCurl, option, list);
}

// A further call frees the earlier tree, so pointers to it or its parts must no longer be used.
curl_mime* TCurlSession::NewMime() {
    curl_mime_free(FMime);
    FMime = curl_mime_init(FCurl);
    return FMime;
}

TMailResult TCurlSession::Perform() {
    if (FAbort)
        return "Abgebrochen, das Programm wird beendet.";
    const CURLcode code = curl_easy_perform(FCurl);
    FEndedInOrder = code != CURLE_OPERATION_TIMEDOUT && code != CURLE_ABORTED_BY_CALLBACK;
    if (code == CURLE_OK)
        return std::nullopt;
    // An empty buffer means curl gave no details, so the general text for the code is used. The
    // server's line is added only if not already contained: "Failed" and "550 No such user" give
    // "Failed (Server: 550 No such user)".
    std::string text = TrimmedRight(FErrorBuffer[0] != 0 ? FErrorBuffer : curl_easy_strerror(code));
    if (!FServerError.empty() && text.find(FServerError) == std::string::npos)
        text += " (Server: " + FServerError + ")";
    return text;
}

int TCurlSession::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A value other than 0 makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<TCurlSession*>(self)->FAbort ? 1 : 0;
}

int TCurlSession::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    // Only what the server says is looked at; what is sent carries the password.
    if (type == CURLINFO_HEADER_IN)
        static_cast<TCurlSession*>(self)->NoteServerLines(std::string_view(data, size));
    return 0;
}

// Later error lines overwrite earlier ones, so "451 Busy" followed by "550 No" leaves "550 No".
// Other lines leave the stored one alone.
void TCurlSession::NoteServerLines(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string line = TrimmedRight(std::string(text.substr(0, end)));
        if (IsServerErrorLine(line))
            FServerError = line;
        // Text without a line feed is its own last line; removing all of it ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

curl_socket_t TCurlSession::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    // Close-on-exec: the programs of jobs started meanwhile must not inherit the connection.
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    static_cast<TCurlSession*>(self)->FSocket = socket < 0 ? CURL_SOCKET_BAD : socket;
    return socket < 0 ? CURL_SOCKET_BAD : socket;
}

int TCurlSession::OnCloseSocket(void* self, curl_socket_t socket) {
    auto* session = static_cast<TCurlSession*>(self);
    // Closing an older socket must not erase the note of a newer one.
    if (socket == session->FSocket)
        session->FSocket = CURL_SOCKET_BAD;
    return ::close(socket);
}

void AddBody(curl_mime* mime, const std::string& body) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, body.data(), body.size());
    curl_mime_type(part, "text/plain; charset=UTF-8");
    // Keeps the body in ASCII on the wire: "ä" in UTF-8 is sent as "=C3=A4".
    curl_mime_encoder(part, "quoted-printable");
}

void AddAttachment(curl_mime* mime, const TLoadedAttachment& attachment) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, attachment.Data.data(), attachment.Data.size());
    curl_mime_type(part, "application/octet-stream");
    curl_mime_encoder(part, "base64");
    const std::string disposition = "Content-Disposition: " + AttachmentDisposition(attachment.ShownName);
    // The final 1 hands the header list to the part, which frees it with the tree; it must not go
    // into FLists as well.
    curl_mime_headers(part, curl_slist_append(nullptr, disposition.c_str()), 1);
}

} // namespace

TMailResult SendSmtp(const std::string& host, const TOutgoingMail& mail, const TMailTimeouts& timeouts,
                     const std::atomic<bool>& abort) {
    TCurlSession session(timeouts, abort);
    CURL* curl = session.Handle();
    const std::string url = "smtp://" + host;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mail.From.c_str());
    // These are the envelope recipients, who get the mail whatever the header lines say.
    session.SetList(CURLOPT_MAIL_RCPT, mail.To);
    session.SetList(CURLOPT_HTTPHEADER, mail.Headers);
    curl_mime* mime = session.NewMime();
    AddBody(mime, mail.Body);
    for (const TLoadedAttachment& attachment : mail.Attachments)
        AddAttachment(mime, attachment);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    return session.Perform();
}

TMailResult Pop3LogIn(const std::string& host, const std::string& user, const std::string& password,
                      const TMailTimeouts& timeouts, const std::atomic<bool>& abort) {
    TCurlSession session(timeouts, abort);
    CURL* curl = session.Handle();
    const std::string url = "pop3://" + host + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "pop3");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // A command without an answer body: the log-in is all that is wanted, the clean-up quits.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    // Without this curl would wait for a multi-line answer that NOOP does not have.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return session.Perform();
}

} // namespace vmc
