/*
 * Turns the scheduler's state, the number of running jobs and the last failure into a picture and
 * a text. The setters only store; Picture and ToolTip work from the fields at each call, so the
 * owner has to ask again after a change. Icon gathers the same picture in several sizes.
 */
#include "vmc_traystate.h"

#include "vl_artwork.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

namespace vmc {
namespace {

// The same picture without its colours, a little lighter, as a switched-off thing looks.
QImage Greyed(const QImage& picture) {
    // This format keeps colour and alpha apart, so a grey level can be written without scaling it
    // by the alpha.
    QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // Maps 0 to 64 and 255 to 64 + 191 = 255, so black turns dark grey, white stays white
            // and no level leaves the byte.
            const int level = 64 + qGray(line[x]) * 3 / 4;
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    return grey.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A dot with a white rim, so that it stands out on light and dark panels alike.
void DrawDot(QPainter& painter, const QRectF& area, const QColor& colour) {
    painter.setPen(QPen(Qt::white, std::max(1.0, area.width() / 8)));
    painter.setBrush(colour);
    painter.drawEllipse(area);
}

// A play sign on a white disc: jobs are running.
void DrawRunningMark(QPainter& painter, const QRectF& area) {
    DrawDot(painter, area, QColor(30, 100, 200));
    const QRectF inner =
        area.adjusted(area.width() * 0.3, area.height() * 0.25, -area.width() * 0.2, -area.height() * 0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(
        QPolygonF({inner.topLeft(), QPointF(inner.right(), inner.center().y()), inner.bottomLeft()}));
}

QString MomentText(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    // Decided at each call: a failure at 02:00 reads "02:00" that day and carries its date from
    // the next day on.
    const bool today = local.date() == QDate::currentDate();
    return local.toString(today ? QStringLiteral("hh:mm") : QStringLiteral("dd.MM.yyyy hh:mm"));
}

} // namespace

void TTrayState::SetFailure(const QString& title, const QDateTime& moment) {
    FFailedTitle = title;
    FFailedAt = moment;
    FFailureUnseen = true;
}

QPixmap TTrayState::Picture(int size) const {
    const QPixmap program = DrawProgramIcon(size);
    QImage picture = FActive ? program.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             : Greyed(program.toImage());
    if (FRunning > 0 || FFailureUnseen) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Under half the width, so both marks fit side by side: at 16 pixels each is 7.2 wide, the
        // left one from 0.5 to 7.7, the right one from 8.3 to 15.5.
        const double mark = size * 0.45;
        if (FRunning > 0)
            DrawRunningMark(painter, QRectF(0.5, size - mark - 0.5, mark, mark));
        if (FFailureUnseen)
            DrawDot(painter, QRectF(size - mark - 0.5, size - mark - 0.5, mark, mark), QColor(220, 0, 0));
    }
    return QPixmap::fromImage(picture);
}

QIcon TTrayState::Icon() const {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(Picture(size));
    return icon;
}

QString TTrayState::ToolTip() const {
    QStringList parts{FActive ? QStringLiteral("Aufgabenplaner aktiviert")
                              : QStringLiteral("Aufgabenplaner angehalten")};
    if (FRunning == 1)
        parts << QStringLiteral("1 Aufgabe läuft");
    else if (FRunning > 1)
        parts << QStringLiteral("%1 Aufgaben laufen").arg(FRunning);
    // Depends on the title, not on FFailureUnseen, so this part outlasts Seen. Both values go into
    // one arg call, so a "%2" inside a title is not filled in.
    if (!FFailedTitle.isEmpty())
        parts << QStringLiteral("zuletzt Fehler: %1, %2").arg(FFailedTitle, MomentText(FFailedAt));
    return QStringLiteral("velmorCron – ") + parts.join(QStringLiteral(" · "));
}

} // namespace vmc
