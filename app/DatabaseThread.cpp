#include "DatabaseThread.h"

#include "Dialogs.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <exception>

DatabaseThread::DatabaseThread(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("Pestovan database"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued: the step may be renamed from the database thread.
    connect(
            this, &DatabaseThread::stepChanged, this,
            [this](const QString &step) {
                m_step = step;
                if (m_progress)
                    m_progress->setLabelText(progressText());
            },
            Qt::QueuedConnection);
    connect(
            this, &DatabaseThread::lockWaitChanged, this,
            [this](int secondsLeft) {
                // A wait told after its step ended is over.
                m_lockSecondsLeft = m_waiting > 0 ? secondsLeft : 0;
                if (m_lockSecondsLeft > 0)
                    showProgress();
                if (m_progress)
                    m_progress->setLabelText(progressText());
            },
            Qt::QueuedConnection);
    m_thread.start();
}

DatabaseThread::~DatabaseThread()
{
    m_thread.quit();
    m_thread.wait();
}

void DatabaseThread::run(const QString &step, const std::function<void()> &work)
{
    if (QThread::currentThread() == &m_thread) {
        work();
        return;
    }

    std::exception_ptr failure;
    bool done = false;
    QEventLoop loop;
    QMetaObject::invokeMethod(
            m_worker,
            [&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
                QMetaObject::invokeMethod(
                        &loop,
                        [&] {
                            done = true;
                            loop.quit();
                        },
                        Qt::QueuedConnection);
            },
            Qt::QueuedConnection);

    const QString outerStep = m_step;
    m_step = step;
    ++m_waiting;
    QTimer progressDelay;
    progressDelay.setSingleShot(true);
    connect(&progressDelay, &QTimer::timeout, this, &DatabaseThread::showProgress);
    progressDelay.start(ProgressDelayMs);
    // Painting, timers and the window system's messages go on; clicks and keys wait, and reach
    // the disabled buttons once the step is over.
    while (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    --m_waiting;
    m_step = outerStep;
    m_lockSecondsLeft = 0;
    if (m_waiting == 0)
        hideProgress();
    else if (m_progress)
        m_progress->setLabelText(progressText());

    if (failure)
        std::rethrow_exception(failure);
}

void DatabaseThread::setStep(const QString &step)
{
    emit stepChanged(step);
}

void DatabaseThread::setLockWait(int secondsLeft)
{
    emit lockWaitChanged(secondsLeft);
}

QString DatabaseThread::progressText() const
{
    if (m_lockSecondsLeft <= 0)
        return m_step;
    return QStringLiteral("%1\nVeri tabanını şu anda başka bir program kullanıyor.\n"
                          "%2 saniye daha beklenecek.")
            .arg(m_step)
            .arg(m_lockSecondsLeft);
}

void DatabaseThread::showProgress()
{
    if (m_waiting == 0 || m_progress)
        return;
    auto *progress = new QProgressDialog(m_window);
    progress->setObjectName(QStringLiteral("pestovanProgress"));
    // The window's own title is longer than a small window's title bar: the boxes' title
    // is the program's name and fits.
    progress->setWindowTitle(ApplicationTitle());
    progress->setLabelText(progressText());
    progress->setCancelButton(nullptr);
    // Nothing tells how far an engine's statement has got.
    progress->setRange(0, 0);
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setWindowModality(Qt::WindowModal);
    progress->setWindowFlag(Qt::WindowCloseButtonHint, false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress = progress;
    progress->show();
}

void DatabaseThread::hideProgress()
{
    if (m_progress)
        m_progress->close();
}
