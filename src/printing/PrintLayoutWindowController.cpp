/*
 * Hosts a PrintLayoutView in a fixed-size dialog and turns its two callbacks into the dialog's
 * result. Cancel rejects and leaves the completion handler uncalled; Print takes the handler out,
 * accepts, and queues it on the event loop.
 */
#include "printing/PrintLayoutWindowController.h"

#include "printing/PrintLayoutView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <QVBoxLayout>

// m_cardType is worked out from m_pages, not from the moved-from parameter, so m_pages must stay
// declared before it in the class.
PrintLayoutWindowController::PrintLayoutWindowController(QList<PrintPage> pages, PrintManager& printManager,
                                                         std::function<void()> completionHandler, QWidget* parent)
    : QDialog(parent)
    , m_pages(std::move(pages))
    , m_cardType(PrintRouting::layoutKind(static_cast<int>(m_pages.size())))
    , m_completionHandler(std::move(completionHandler))
{
    setWindowTitle(QStringLiteral("Print Layout Options"));
    setObjectName(QStringLiteral("Print Layout Options"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<PrintLayoutWindowController> self(this);
    m_view = new PrintLayoutView(
        m_pages, m_cardType, printManager,
        [self] {
            if (self)
                self->cancel();
        },
        [self] {
            if (self)
                self->confirmPrint();
        },
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Ties the dialog to its layout's size hint: the user cannot resize it, and it follows the
    // view when the view's hint changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PrintLayoutWindowController::cancel()
{
    reject();
}

void PrintLayoutWindowController::confirmPrint()
{
    // Emptying the member makes a second call find no handler, so one window starts at most one
    // print. The local copy also means no member is read after accept().
    std::function<void()> handler = std::exchange(m_completionHandler, {});
    accept();
    // After the sheet has gone and the click has been handled; not tied to
    // this window, which may be deleted once it has closed.
    if (handler)
        QTimer::singleShot(0, QCoreApplication::instance(), handler);
}

#include "moc_PrintLayoutWindowController.cpp"
