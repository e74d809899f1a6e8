#pragma once

#include "core/ModelWorkers.h"
#include "samples/SampleMetadata.h"

#include <QWidget>

#include <optional>

namespace quillo {

class LineText;

// The facts of a pending edit's staged file under its preview: length, rate and channels on one
// line, the size on a second. It reads them itself (on a worker) each time it is given another
// file, keeps the last facts until the new ones arrive, and shows nothing before the first
// facts or after a failed read. GUI thread.
class StagedFileSummary : public QWidget
{
    Q_OBJECT

public:
    explicit StagedFileSummary(QWidget *parent = nullptr);
    ~StagedFileSummary() override;

    // "0.500s  ·  44.1 kHz  ·  MONO": the length with 3 decimals, the rate in kHz with one
    // decimal, "MONO" for one channel and "STEREO" for any other count.
    static QString factsLine(const SampleMetadata &metadata);
    static QString sizeLine(const SampleMetadata &metadata);

    const std::optional<QString> &url() const { return m_url; }
    // Reads the facts of `url` unless it is the file shown already.
    void setUrl(const QString &url);
    // Forgets the file: its read stops, nothing shows, and the next file given starts empty.
    void clear();
    const std::optional<SampleMetadata> &metadata() const { return m_metadata; }
    // Whether a read is running.
    bool isLoading() const { return m_loading; }
    QString factsText() const;
    QString sizeText() const;

Q_SIGNALS:
    void metadataChanged();

private:
    void show(const std::optional<SampleMetadata> &metadata);

    std::optional<QString> m_url;
    std::optional<SampleMetadata> m_metadata;
    bool m_loading = false;
    std::stop_source m_load;
    LineText *m_facts;
    LineText *m_size;
    ModelWorkers m_workers{this};
};

} // namespace quillo
