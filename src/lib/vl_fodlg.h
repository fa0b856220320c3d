// File and folder pickers over Qt's own file dialog (not the desktop's native one, so that every option
// below works on every desktop), with a seam that lets tests answer a picker without showing it.
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vmc {

enum TvmOpenDialogView { ovLargeIcon, ovSmallIcon, ovList, ovReport, ovThumbnails, ovTile };

enum TvmOpenOption {
    ofHideReadOnly = 0x1,  // Qt's dialog has no read-only check box, so it is always hidden
    ofFileMustExist = 0x2, // only an existing file can be confirmed
    ofEnableSizing = 0x4,  // the dialog gets a size grip
};
Q_DECLARE_FLAGS(TvmOpenOptions, TvmOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TvmOpenOptions)

// What a picker was asked to show; handed to a queued test answer.
struct TvmPickerRequest {
    enum TKind { pkFile, pkFolder, pkSaveFile };
    TKind Kind = pkFile;
    QString FileName;   // file picker: the preset file name
    QString InitialDir; // file picker: folder used when FileName has none; folder picker: initial folder
    QString Filter;
    QString DefaultExt;
    QString Title;
};

// Answers for the next pickers, taken in order by file and folder pickers alike. A queued answer stands
// in for the dialog: a text is the confirmed choice, std::nullopt a cancelled dialog.
class TvmPickerAnswers {
public:
    using TAnswer = std::function<std::optional<QString>(const TvmPickerRequest&)>;
    static void Queue(TAnswer answer);
    static void Queue(std::optional<QString> answer);
    static void Clear();
    static qsizetype Pending();
    // Takes the next answer for the request, or returns false when none is queued.
    static bool Take(const TvmPickerRequest& request, std::optional<QString>& answer);
};

class TvmOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TvmOpenDialog(QWidget* parent = nullptr);

    // Filter in pairs "Name|patterns|Name|patterns", patterns separated by ";"; "*.*" means every file,
    // also one without an extension, and the program extensions of Windows mean the executable files.
    QString Filter;
    // Added to a typed name without extension when the name as typed does not exist.
    QString DefaultExt;
    TvmOpenOptions Options;
    bool ShowPlacesBar = true;
    // The icon views open as the list view; ovReport opens the detail view.
    TvmOpenDialogView DefaultView = ovList;
    // In: the preset file; out: the confirmed file with its full path.
    QString FileName;
    QString InitialDir;
    QString Title;

    // True when the user confirmed a file.
    bool Execute();

protected:
    // A picker that names a file to write: it asks before an existing file is replaced.
    TvmOpenDialog(QWidget* parent, bool save);

private:
    TvmPickerRequest Request() const;
    bool ExecuteDialog(QString& chosen);

    bool FSave = false;
};

// The picker for a file to write; DefaultExt is added to a name typed without extension.
class TvmSaveDialog : public TvmOpenDialog {
    Q_OBJECT
public:
    explicit TvmSaveDialog(QWidget* parent = nullptr) : TvmOpenDialog(parent, true) {}
};

// Shows a folder picker opening at folder; on confirmation folder becomes the chosen one and the result
// is true.
bool ExecuteFolderDialog(QWidget* parent, QString& folder, const QString& title = {});

} // namespace vmc
