#include "vmc_mailhelper.h"

#include "vmc_atomicfile.h"
#include "vmc_curlmail.h"
#include "vmc_maildialogue.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace vmc {
namespace {

// False at an early end of the input.
bool ReadExactly(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The next request; nothing when the input ends before it begins. The length is read a byte at a time,
// so that nothing of the request after it, which may hold the password, is read into a buffer that is
// not wiped.
std::optional<std::string> ReadRequest(int fd) {
    std::string digits;
    char c = 0;
    if (!ReadExactly(fd, &c, 1))
        return std::nullopt;
    while (c != '\n' && digits.size() <= MaxFrameDigits) {
        digits += c;
        if (!ReadExactly(fd, &c, 1))
            throw std::runtime_error(UnreadableMailRequest);
    }
    const std::optional<size_t> length = c == '\n' ? FrameLength(digits) : std::nullopt;
    if (!length)
        throw std::runtime_error(UnreadableMailRequest);
    std::string request(*length, '\0');
    if (!ReadExactly(fd, request.data(), request.size()))
        throw std::runtime_error(UnreadableMailRequest);
    return request;
}

// Reads the requests on a thread of its own, so that the end of the input, which the scheduler closes to
// abort the dialogue, is seen while a mail is under way. The scheduler writes a request only once the one
// before is answered, so at most a mail waits here.
class TRequests {
public:
    explicit TRequests(int in) : FShared(std::make_shared<TShared>()) {
        std::thread([in, shared = FShared] { shared->ReadAll(in); }).detach();
    }

    // The next request, or nothing once the input is closed; throws when it is unreadable.
    std::optional<std::string> Next() {
        std::unique_lock lock(FShared->Mutex);
        FShared->Ready.wait(lock, [&] { return !FShared->Requests.empty() || FShared->Closed; });
        if (!FShared->Requests.empty()) {
            std::string request = std::move(FShared->Requests.front());
            FShared->Requests.pop_front();
            return request;
        }
        if (!FShared->Damage.empty())
            throw std::runtime_error(FShared->Damage);
        return std::nullopt;
    }
    const std::atomic<bool>& Closed() const { return FShared->Closed; }

private:
    struct TShared {
        std::mutex Mutex;
        std::condition_variable Ready;
        std::deque<std::string> Requests;
        std::string Damage;
        std::atomic<bool> Closed = false;

        void ReadAll(int in) {
            for (;;) {
                std::optional<std::string> request;
                std::string damage;
                try {
                    request = ReadRequest(in);
                } catch (const std::exception& e) {
                    damage = e.what();
                }
                std::lock_guard lock(Mutex);
                if (!request) {
                    Damage = damage;
                    Closed = true;
                    Ready.notify_all();
                    return;
                }
                Requests.push_back(std::move(*request));
                Ready.notify_all();
            }
        }
    };
    std::shared_ptr<TShared> FShared;
};

// The request is overwritten as soon as it is read, readable or not.
TMailDialogue TakeDialogue(std::string request) {
    const TWipeAtEnd wipe{request};
    return DecodeDialogue(request);
}

bool WriteAnswer(int fd, const TMailAnswer& answer) {
    const std::string text = EncodeAnswer(answer);
    return WriteAll(fd, FrameHead(text.size()) + text);
}

// The mails of the requests, up to the empty one or the abort. False when an answer cannot be written.
bool Hold(const TMailDialogue& dialogue, TRequests& requests, int out) {
    if (dialogue.Kind == TMailDialogueKind::Pop3LogIn)
        return WriteAnswer(out, {Pop3LogIn(dialogue.Server, dialogue.Timeouts, requests.Closed()), false});
    bool written = true;
    SendSmtpMails(
        dialogue.Server, dialogue.Timeouts, requests.Closed(),
        [&]() -> std::optional<TOutgoingMail> {
            const std::optional<std::string> request = requests.Next();
            if (!request || request->empty())
                return std::nullopt;
            return DecodeMail(*request);
        },
        [&](const TMailAnswer& answer) { return written = WriteAnswer(out, answer); });
    return written;
}

} // namespace

int ServeMailDialogue(int in, int out) {
    // A scheduler that has gone away makes the next answer fail instead of ending the helper unheard.
    ::signal(SIGPIPE, SIG_IGN);
    TRequests requests(in);
    try {
        std::optional<std::string> first = requests.Next();
        if (!first)
            throw std::runtime_error(UnreadableMailRequest);
        return Hold(TakeDialogue(std::move(*first)), requests, out) ? 0 : 1;
    } catch (const std::exception& e) {
        return WriteAnswer(out, {TMailError{e.what()}, false}) ? 0 : 1;
    }
}

} // namespace vmc
