/*
 * Decides whether a folder is there and signals when that may have changed. Present looks at the
 * file system afresh on each call, while Watch sets up two notifiers, one on the mount table and
 * one on an inotify descriptor, whose handlers both end in Changed. Changed carries no detail, so
 * a listener has to ask Present again. Paths are compared as plain text, which is why both sides
 * go through Trimmed first.
 */
#include "vmc_folderwatch.h"

#include <QFile>

#include <array>
#include <sstream>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmc {
namespace {

std::string& FsTabPath() {
    static std::string path = "/etc/fstab";
    return path;
}

// Both tables write a blank, tab, newline or backslash in a path as an octal escape (\040).
std::string Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash is an escape only with three octal digits after it: in "my\040disk" the
        // digits 040 give 32, a blank, and i skips them. Near the end of the field substr returns
        // fewer than three characters and the backslash is kept.
        const std::string digits = field.substr(i + 1, 3);
        if (field[i] == '\\' && digits.size() == 3 &&
            digits.find_first_not_of("01234567") == std::string::npos) {
            out += static_cast<char>(std::stoi(digits, nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string Trimmed(std::string path) {
    // The root "/" keeps its slash, as the loop stops at one character.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The field at index (0-based, split at blanks) of each line that does not begin with "#".
std::set<std::string> FieldOfLines(const std::string& file, size_t index) {
    std::set<std::string> fields;
    QFile table(QString::fromStdString(file));
    if (!table.open(QIODevice::ReadOnly))
        return fields;
    std::istringstream lines(table.readAll().toStdString());
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#')
            continue;
        // A line with too few words adds nothing. Escapes are undone only after the split, or a
        // blank inside a path would cut it in two.
        std::istringstream words(line);
        std::string word;
        for (size_t i = 0; i <= index && words >> word; ++i)
            if (i == index)
                fields.insert(Trimmed(Unescaped(word)));
    }
    return fields;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Starts with the parent, not with path itself: for "/mnt/a/b" with only "/mnt" there, it tries
// "/mnt/a" and then returns "/mnt". A path that runs out of slashes ends at "/".
std::string NearestExisting(std::string path) {
    while (!path.empty() && path != "/") {
        const size_t slash = path.rfind('/');
        path = slash == 0 ? std::string("/") : path.substr(0, slash == std::string::npos ? 0 : slash);
        if (IsFolder(path))
            return path;
    }
    return "/";
}

} // namespace

TFolderWatch::TFolderWatch(QObject* parent) : QObject(parent) {}

TFolderWatch::~TFolderWatch() {
    if (FInotify >= 0)
        close(FInotify);
    if (FMountInfo >= 0)
        close(FMountInfo);
}

void TFolderWatch::SetFsTabForTests(std::string path) {
    FsTabPath() = std::move(path);
}

bool TFolderWatch::Present(const std::string& folder) const {
    const std::string path = Trimmed(folder);
    if (!IsFolder(path))
        return false;
    // Counted from 0, field 1 of the file system table and field 4 of mountinfo are the mount
    // points. A folder the table does not name needs only to exist; a named one must be mounted
    // too, because its bare directory is there even without the mount.
    if (!FieldOfLines(FsTabPath(), 1).count(path))
        return true;
    return FieldOfLines("/proc/self/mountinfo", 4).count(path) > 0;
}

void TFolderWatch::Watch(const std::set<std::string>& folders) {
    if (folders == FFolders)
        return;
    FFolders = folders;
    // Only the notifiers go; both descriptors stay open for the next set that is not empty.
    if (FFolders.empty()) {
        FInotifyNotifier.reset();
        FMountNotifier.reset();
        return;
    }
    if (FMountInfo < 0) {
        FMountInfo = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        FInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    if (FMountInfo >= 0 && !FMountNotifier) {
        FMountNotifier = std::make_unique<QSocketNotifier>(FMountInfo, QSocketNotifier::Exception);
        connect(FMountNotifier.get(), &QSocketNotifier::activated, this, [this] {
            // The change is taken once it was read to its end again.
            std::array<char, 4096> buffer{};
            lseek(FMountInfo, 0, SEEK_SET);
            while (read(FMountInfo, buffer.data(), buffer.size()) > 0) {
            }
            emit Changed();
        });
    }
    if (FInotify >= 0 && !FInotifyNotifier) {
        FInotifyNotifier = std::make_unique<QSocketNotifier>(FInotify, QSocketNotifier::Read);
        connect(FInotifyNotifier.get(), &QSocketNotifier::activated, this, &TFolderWatch::InotifyReady);
    }
    RearmParents();
}

// A folder that appears or goes changes its parent; the parent that exists nearest to it is the one to
// watch, and which that is changes with every folder made or removed on the way.
void TFolderWatch::RearmParents() {
    if (FInotify < 0)
        return;
    for (const int watch : FWatches)
        inotify_rm_watch(FInotify, watch);
    FWatches.clear();
    constexpr uint32_t events =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    // The folder itself is watched besides its parent, and while it does not exist adding its
    // watch fails and is skipped. Folders under the same parent get the same watch descriptor,
    // which the set holds once.
    for (const std::string& folder : FFolders) {
        for (const std::string& path : {NearestExisting(Trimmed(folder)), Trimmed(folder)})
            if (const int watch = inotify_add_watch(FInotify, path.c_str(), events); watch >= 0)
                FWatches.insert(watch);
    }
}

void TFolderWatch::InotifyReady() {
    std::array<char, 4096> buffer{};
    while (read(FInotify, buffer.data(), buffer.size()) > 0) {
    }
    RearmParents();
    emit Changed();
}

} // namespace vmc
