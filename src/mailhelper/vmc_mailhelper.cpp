/*
 * Serves one mail request from one file descriptor to another. ServeMailDialogue reads a length
 * line and that many bytes, decodes them into a dialogue, runs it as an SMTP delivery or a POP3
 * log-in and writes back the encoded result. While the dialogue runs, a second thread waits on the
 * same input and sets the shared abort flag, so the request must be read completely before that
 * thread starts.
 */
#include "vmc_mailhelper.h"

#include "vmc_curlmail.h"
#include "vmc_maildialogue.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace vmc {
namespace {

// Larger than any mail the program writes, attachments included.
constexpr size_t MaxRequest = size_t(1) << 30;
// MaxRequest is 1073741824, which has ten digits, so no permitted length needs more.
constexpr size_t MaxLengthDigits = 10;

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

std::string ReadRequest(int fd) {
    std::string length;
    char c = 0;
    // Reading single bytes keeps the request's own bytes out of the length. After ten digits one
    // more byte is read, which must be the line end; an eleventh digit or an early end leaves
    // another character in c and is refused below.
    while (length.size() <= MaxLengthDigits && ReadExactly(fd, &c, 1) && c != '\n')
        length += c;
    size_t size = 0;
    if (c != '\n' ||
        std::from_chars(length.data(), length.data() + length.size(), size).ptr !=
            length.data() + length.size() ||
        size > MaxRequest)
        throw std::runtime_error(UnreadableMailRequest);
    std::string request(size, '\0');
    if (!ReadExactly(fd, request.data(), size))
        throw std::runtime_error(UnreadableMailRequest);
    return request;
}

// The request is overwritten as soon as it is read, readable or not.
TMailDialogue TakeRequest(std::string request) {
    const TWipeAtEnd wipe{request};
    return DecodeDialogue(request);
}

// The scheduler closes the input to abort the dialogue, and its end closes it too.
std::shared_ptr<std::atomic<bool>> WatchForAbort(int in) {
    auto abort = std::make_shared<std::atomic<bool>>(false);
    // Detached because the read can block long after the dialogue is over. The thread shares
    // ownership of the flag and so never writes to a freed one. A further byte on the input aborts
    // just as its end does.
    std::thread([in, abort] {
        char c;
        while (::read(in, &c, 1) < 0 && errno == EINTR) {
        }
        *abort = true;
    }).detach();
    return abort;
}

TMailResult Hold(const TMailDialogue& dialogue, const std::atomic<bool>& abort) {
    return dialogue.Kind == TMailDialogueKind::Smtp
               ? SendSmtp(dialogue.Server, dialogue.Mail, dialogue.Timeouts, abort)
               : Pop3LogIn(dialogue.Server, dialogue.Timeouts, abort);
}

bool WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the text; done marks where the next one goes on.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int ServeMailDialogue(int in, int out) {
    TMailResult result;
    try {
        const TMailDialogue dialogue = TakeRequest(ReadRequest(in));
        result = Hold(dialogue, *WatchForAbort(in));
    } catch (const std::exception& e) {
        result = TMailError{e.what()};
    }
    return WriteAll(out, EncodeResult(result)) ? 0 : 1;
}

} // namespace vmc
