/*
 * Splits a text into words in one pass from left to right. Split hands each character that is no
 * blank to Take, which adds to FWord and lets the quote readers move FPos past their closing
 * quote. EndWord moves the finished word into FWords. A splitter serves for one Split, since that
 * moves the list out.
 */
#include "vmc_shellwords.h"

namespace vmc {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Inside double quotes a backslash escapes only these, as in a shell.
bool EscapableInDoubleQuotes(char c) {
    return c == '"' || c == '\\' || c == '$' || c == '`';
}

class TSplitter {
public:
    explicit TSplitter(std::string_view text) : FText(text) {}

    std::optional<std::vector<std::string>> Split() {
        while (FPos < FText.size()) {
            const char c = FText[FPos++];
            if (IsBlank(c))
                EndWord();
            else if (!Take(c))
                return std::nullopt;
        }
        EndWord();
        return std::move(FWords);
    }

private:
    bool Take(char c) {
        // Set even before a quote adds anything, so '' yields an empty word, whereas blanks alone
        // yield none.
        FInWord = true;
        switch (c) {
        case '\'':
            return SingleQuoted();
        case '"':
            return DoubleQuoted();
        case '\\':
            if (FPos >= FText.size())
                return false;
            FWord += FText[FPos++];
            return true;
        default:
            FWord += c;
            return true;
        }
    }

    bool SingleQuoted() {
        const size_t end = FText.find('\'', FPos);
        if (end == std::string_view::npos)
            return false;
        // Quoted text joins the word under way: a 'b c'd gives the two words a and b cd.
        FWord.append(FText.substr(FPos, end - FPos));
        FPos = end + 1;
        return true;
    }

    bool DoubleQuoted() {
        while (FPos < FText.size()) {
            const char c = FText[FPos++];
            if (c == '"')
                return true;
            // Before other characters the backslash itself stays: "\n" gives a backslash and an n,
            // "\$" just the dollar sign.
            if (c == '\\' && FPos < FText.size() && EscapableInDoubleQuotes(FText[FPos]))
                FWord += FText[FPos++];
            else
                FWord += c;
        }
        return false;
    }

    void EndWord() {
        if (FInWord)
            FWords.push_back(std::move(FWord));
        // A moved-from string has an unspecified content, so it is emptied explicitly before the
        // next word.
        FWord.clear();
        FInWord = false;
    }

    std::string_view FText;
    size_t FPos = 0;
    std::string FWord;
    bool FInWord = false;
    std::vector<std::string> FWords;
};

} // namespace

std::optional<std::vector<std::string>> SplitShellWords(std::string_view text) {
    return TSplitter(text).Split();
}

} // namespace vmc
