#include "chip/ChipTuneService.h"

#include "audio/ChipHelperTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quillo {

ChipTuneService::ChipTuneService() : ChipTuneService(defaultHelperFolders())
{}

ChipTuneService::ChipTuneService(QStringList helperFolders)
    : m_helperFolders(std::move(helperFolders))
{}

QStringList ChipTuneService::defaultHelperFolders()
{
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders
        << QDir(QStringLiteral(QUILLO_INSTALL_PREFIX)).filePath(QStringLiteral("libexec/quillo"));
    return folders;
}

QString ChipTuneService::helperName(ChipTuneKind kind)
{
    switch (kind) {
    case ChipTuneKind::sid:
        return QStringLiteral("quillo-sid");
    case ChipTuneKind::tfmx:
        return QStringLiteral("quillo-tfmx");
    case ChipTuneKind::module:
        return QStringLiteral("quillo-render");
    }
    return {};
}

QStringList ChipTuneService::streamArguments(ChipTuneKind kind, const QString &path,
                                             const ChipPreviewSettings &settings)
{
    const QString rate = QStringLiteral("44100");
    switch (kind) {
    case ChipTuneKind::sid:
        return {QStringLiteral("stream"),
                path,
                rate,
                QStringLiteral("1"),
                QStringLiteral("--song"),
                QString::number(std::max(settings.song, 1)),
                QStringLiteral("--model"),
                rawValue(settings.model)};
    case ChipTuneKind::tfmx:
        return {QStringLiteral("stream"),
                path,
                rate,
                QStringLiteral("2"),
                QStringLiteral("--song"),
                QString::number(settings.song)};
    case ChipTuneKind::module:
        return {QStringLiteral("stream"), path, rate, QStringLiteral("2")};
    }
    return {};
}

std::optional<QString> ChipTuneService::findHelper(ChipTuneKind kind) const
{
    for (const QString &folder : m_helperFolders) {
        const QFileInfo helper(QDir(folder).filePath(helperName(kind)));
        if (helper.isFile() && helper.isExecutable())
            return helper.absoluteFilePath();
    }
    return std::nullopt;
}

std::shared_ptr<ChipStreamTransport>
ChipTuneService::makeStreamTransport(ChipTuneKind kind, const QString &path,
                                     const ChipPreviewSettings &settings) const
{
    // A relative path could pass for an option of the helper.
    if (!QDir::isAbsolutePath(path))
        throw std::invalid_argument("chip tune paths are absolute");
    const std::optional<QString> helper = findHelper(kind);
    if (!helper)
        throw ChipTuneError(helperName(kind).toUpper() +
                            QStringLiteral(" IS MISSING FROM THE APP"));
    return std::make_shared<ChipHelperTransport>(*helper, streamArguments(kind, path, settings));
}

} // namespace quillo
