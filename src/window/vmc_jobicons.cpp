#include "vmc_jobicons.h"

#include "vmc_jobs.h"
#include "vmc_programpath.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>

namespace vmc {
namespace {

constexpr qreal FadedOpacity = 0.4;

QIcon DefaultProgramIcon() {
    return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            QApplication::style()->standardIcon(QStyle::SP_FileIcon));
}

QIcon Faded(const QIcon& icon) {
    const QPixmap source = icon.pixmap(TJobIcons::IconSize, TJobIcons::IconSize);
    QPixmap faded(source.size());
    faded.setDevicePixelRatio(source.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(FadedOpacity);
    painter.drawPixmap(0, 0, source);
    painter.end();
    return QIcon(faded);
}

} // namespace

TJobIcons::TJobIcons() {
    Add(DefaultProgramIcon());
}

int TJobIcons::ImageIndex(TScheduledJob& job) {
    if (job.FIconIndex < 0 || job.FIconIndex >= Count())
        job.FIconIndex = LookUp(QString::fromStdString(ResolveProgram(job.Command, job.Directory)));
    return job.FIconIndex;
}

QIcon TJobIcons::Image(int index, bool faded) const {
    const TImage& image = FImages.at(index >= 0 && index < Count() ? static_cast<size_t>(index) : 0);
    return faded ? image.Faded : image.Normal;
}

int TJobIcons::LookUp(const QString& command) {
    // A name still relative would be looked up in whatever folder the scheduler happens to run in.
    const QFileInfo file(command);
    if (!file.isAbsolute() || !file.isFile())
        return 0;
    if (const auto known = FByCommand.find(command); known != FByCommand.end())
        return known->second;
    const QIcon icon = QFileIconProvider().icon(file);
    const int index = icon.isNull() ? 0 : Add(icon);
    FByCommand.emplace(command, index);
    return index;
}

int TJobIcons::Add(const QIcon& icon) {
    FImages.push_back(TImage{icon, Faded(icon)});
    return Count() - 1;
}

} // namespace vmc
