// The program icons of the job list: image 0 is the default program icon, further images are the desktop's
// icons of the job programs, added as they are first needed and kept for the whole run.
#pragma once

#include <QIcon>
#include <QString>

#include <map>
#include <vector>

namespace vmc {

class TScheduledJob;

class TJobIcons {
public:
    static constexpr int IconSize = 16;

    TJobIcons();

    // The image of the job's program. The first call for a job (FIconIndex below 0) looks the icon up:
    // an existing file named by an absolute Command gets the desktop's icon for it, everything else the
    // default icon. The result is kept in FIconIndex; the desktop is asked at most once per Command.
    int ImageIndex(TScheduledJob& job);
    // The image, drawn faded when faded is set (the icon of an inactive job).
    QIcon Image(int index, bool faded) const;
    int Count() const { return static_cast<int>(FImages.size()); }

private:
    struct TImage {
        QIcon Normal;
        QIcon Faded;
    };

    int LookUp(const QString& command);
    int Add(const QIcon& icon);

    std::vector<TImage> FImages;
    std::map<QString, int> FByCommand;
};

} // namespace vmc
