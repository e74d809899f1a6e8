#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The open-source components this build uses, with their licence files, and the resolution of
// those files in the installed notices folder. Stateless; any thread.
namespace quillo::ThirdPartyNotices {

// One component. Its identity is its name.
struct Component {
    QString name;
    QString license; // the licence's short name
    std::optional<QString> note;
    QString licenseFile;               // relative to the notices folder
    QStringList otherFiles;            // relative to the notices folder
    std::optional<QString> sourceFile; // relative to the notices folder

    // licenseFile, then otherFiles, then sourceFile when there is one.
    QStringList files() const;

    friend bool operator==(const Component &, const Component &) = default;
};

// A component resolved against the notices folder.
struct Entry {
    Component component;
    std::optional<QUrl> licenseURL; // present only when the file exists
    std::optional<QUrl> sourceURL;  // present only when the component names one and it exists
    QStringList missing;            // the component's files that do not exist, in files() order

    friend bool operator==(const Entry &, const Entry &) = default;
};

// share/quillo/ThirdParty beside the installed program (applicationDirPath()/../share/quillo/
// ThirdParty), else the copy in the build tree; nothing when neither exists.
std::optional<QString> folder();

// The component table in display order. Built on each call; no I/O.
QList<Component> components();

// `folder` + `relativePath` as a file URL when both are given and something exists there.
std::optional<QUrl> existingFile(const std::optional<QString> &relativePath,
                                 const std::optional<QString> &folder);

// One entry per component, in order. Without a folder every file is missing.
QList<Entry> entries(const QList<Component> &components, const std::optional<QString> &folder);

} // namespace quillo::ThirdPartyNotices
