// Names of the cases of table-driven tests. Every case carries a short descriptive name: TCaseName makes it
// the case's part of the test name, and the case prints as its name in failure messages. GoogleTest would
// otherwise number the cases and print each as a dump of its bytes, padding included, so that a name
// changed from one test discovery to the next.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vmc::test {

// The first part of every case of a table, so that a case is written {"DailyWindowEndGrace", ...}.
struct TNamedCase {
    const char* Name;
};

// Found through the base class for every case, wherever the case is declared.
inline std::ostream& operator<<(std::ostream& out, const TNamedCase& c) {
    return out << c.Name;
}

// A name as GoogleTest accepts it: German letters spelled out (ä as ae, ß as ss), and every run of other
// characters than ASCII letters, digits and underscores one underscore between words.
inline std::string TestNameOf(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> Spelled[] = {
        {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"Ä", "Ae"}, {"Ö", "Oe"}, {"Ü", "Ue"}, {"ß", "ss"}};
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::string result;
    bool gap = false;
    while (!name.empty()) {
        const auto spelled = std::find_if(std::begin(Spelled), std::end(Spelled),
                                          [name](const auto& s) { return name.starts_with(s.first); });
        const bool german = spelled != std::end(Spelled);
        if (!german && !plain(name.front())) {
            gap = true;
            name.remove_prefix(1);
            continue;
        }
        if (gap && !result.empty())
            result += '_';
        gap = false;
        const std::string_view part = german ? spelled->second : name.substr(0, 1);
        result += part;
        name.remove_prefix(german ? spelled->first.size() : 1);
    }
    return result;
}

// The name generator of every parameterised test. GoogleTest refuses a name that is empty or given twice
// in one suite, so a table whose names clash does not run.
struct TCaseName {
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return TestNameOf(info.param.Name);
    }
};

} // namespace vmc::test
