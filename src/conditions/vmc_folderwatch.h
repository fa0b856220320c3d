// Whether a folder a job waits for is there: it exists and, when the file system table names it as a
// mount point, something is mounted on it. The mount table (/proc/self/mountinfo, which tells a change by
// POLLPRI) and the nearest existing parent of each folder (inotify) are watched, so that a change is told
// at once rather than at the next look.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <set>
#include <string>

namespace vmc {

class TFolderWatch : public QObject {
    Q_OBJECT
public:
    explicit TFolderWatch(QObject* parent = nullptr);
    ~TFolderWatch() override;

    // The folders to watch from now on; the same set again changes nothing.
    void Watch(const std::set<std::string>& folders);
    bool Present(const std::string& folder) const;

    // The file system table read for the mount points (/etc/fstab): a test gives one of its own.
    static void SetFsTabForTests(std::string path);

signals:
    void Changed();

private:
    void RearmParents();
    void InotifyReady();

    std::set<std::string> FFolders;
    int FInotify = -1;
    int FMountInfo = -1;
    std::unique_ptr<QSocketNotifier> FInotifyNotifier;
    std::unique_ptr<QSocketNotifier> FMountNotifier;
    std::set<int> FWatches;
};

} // namespace vmc
