/*
 * Imitates a camera with two timers: a single-shot one for the start-up time, whose timeout marks
 * the session running and emits a first frame and then settled, and a repeating one that sends the
 * same picture again. stop() ends both, and capture() answers with the prepared outcome. Answers
 * outside the start-up timer are queued, so they reach the owner after its call has returned.
 * Without a successful setUp(), start() merely settles.
 */
#include "FakeCameraBackend.h"

#include <QPainter>

FakeCameraBackend::FakeCameraBackend(Options options, std::shared_ptr<Counts> counts, QObject* parent)
    : CameraBackend(parent), m_options(std::move(options)), m_counts(std::move(counts))
{
    if (m_options.picture.isNull())
        m_options.picture = testPattern();
    m_starting.setSingleShot(true);
    connect(&m_starting, &QTimer::timeout, this, [this] {
        m_running = m_counts->running = true;
        m_frames.start();
        emit frame(m_options.picture);
        emit settled();
    });
    m_frames.setInterval(m_options.frameIntervalMs);
    connect(&m_frames, &QTimer::timeout, this, [this] { emit frame(m_options.picture); });
}

FakeCameraBackend::~FakeCameraBackend()
{
    // A session dropped while running stops with it, as a device would.
    if (m_running)
        m_counts->running = false;
}

QImage FakeCameraBackend::testPattern(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const QList<QColor> bars{Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    const int width = size.width();
    for (int i = 0; i < bars.size(); ++i) {
        // Both edges use the same formula, so the bars meet without gaps: at width 640 the first
        // covers 0 to 91, the second 91 to 182, and the last ends at 640.
        const int x0 = width * i / int(bars.size());
        const int x1 = width * (i + 1) / int(bars.size());
        painter.fillRect(QRect(x0, 0, x1 - x0, size.height()), bars[i]);
    }
    painter.setPen(QPen(Qt::black, 8));
    painter.drawRect(image.rect().adjusted(4, 4, -4, -4));
    return image;
}

std::optional<CameraBackend::SetupError> FakeCameraBackend::setUp()
{
    if (!m_options.device)
        return SetupError{SetupError::Step::noDevice, {}};
    if (m_options.setupError)
        return m_options.setupError;
    m_setUp = true;
    return std::nullopt;
}

void FakeCameraBackend::settleLater()
{
    QMetaObject::invokeMethod(this, &CameraBackend::settled, Qt::QueuedConnection);
}

void FakeCameraBackend::start()
{
    if (!m_setUp || m_running || m_starting.isActive()) {
        // A start-up under way emits settled itself when its timer fires, so a repeated start must
        // not add another.
        if (!m_starting.isActive())
            settleLater();
        return;
    }
    ++m_counts->starts;
    m_starting.start(m_options.startupMs);
}

void FakeCameraBackend::stop()
{
    if (!m_running && !m_starting.isActive()) {
        settleLater();
        return;
    }
    ++m_counts->stops;
    m_starting.stop();
    m_frames.stop();
    m_running = m_counts->running = false;
    settleLater();
}

void FakeCameraBackend::capture()
{
    ++m_counts->captures;
    // The outcome is fixed at the call; a stop before the queued delivery does not change it.
    const Capture outcome = m_running
                                ? m_options.capture
                                : Capture{std::nullopt, QStringLiteral("The camera is not running.")};
    QMetaObject::invokeMethod(
        this, [this, outcome] { emit captured(outcome); }, Qt::QueuedConnection);
}

#include "moc_FakeCameraBackend.cpp"
