#pragma once

#include "core/SDCard.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillo {

// One request to report a problem.
struct BugReportRequest {
    QUuid id = QUuid::createUuid();
    std::optional<SDCard> card;
    std::optional<QString> failureMessage;

    friend bool operator==(const BugReportRequest &, const BugReportRequest &) = default;
};

// The pending problem-report request (GUI thread). While one is set the main window shows the
// problem-report sheet for it; clearing it dismisses the sheet.
class BugReportController : public QObject
{
    Q_OBJECT

public:
    explicit BugReportController(QObject *parent = nullptr) : QObject(parent) {}

    const std::optional<BugReportRequest> &request() const { return m_request; }
    void setRequest(std::optional<BugReportRequest> request)
    {
        if (request == m_request)
            return;
        m_request = std::move(request);
        Q_EMIT requestChanged();
    }

Q_SIGNALS:
    void requestChanged();

private:
    std::optional<BugReportRequest> m_request;
};

} // namespace quillo
