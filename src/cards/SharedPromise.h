#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <utility>

namespace quillo {

// A started promise that several callbacks can share; its future is what a model operation
// hands out so that callers can wait for the work to end.
template <typename T> class SharedPromise
{
public:
    SharedPromise() : m_promise(std::make_shared<QPromise<T>>()) { m_promise->start(); }

    QFuture<T> future() const { return m_promise->future(); }
    void finish() const { m_promise->finish(); }
    template <typename Value> void finish(Value &&value) const
    {
        m_promise->addResult(std::forward<Value>(value));
        m_promise->finish();
    }
    void fail(std::exception_ptr error) const
    {
        m_promise->setException(error);
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

} // namespace quillo
