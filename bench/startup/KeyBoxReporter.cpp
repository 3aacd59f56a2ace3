/*
 * Polls until the key box exists, then lets the signals of the box and its model drive one
 * function, which writes a line only when it differs from the last one.
 */
#include "bench/startup/KeyBoxReporter.h"

#include <QComboBox>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr int kLookForBoxMs = 20;

}  // namespace

KeyBoxReporter::KeyBoxReporter(int fd) : m_fd(fd) {
    QTimer::singleShot(kLookForBoxMs, this, &KeyBoxReporter::watchWhenMade);
}

void KeyBoxReporter::watchWhenMade() {
    QComboBox* box = m_box.get();
    if (box == nullptr) {
        QTimer::singleShot(kLookForBoxMs, this, &KeyBoxReporter::watchWhenMade);
        return;
    }
    // Queued, so that a display that empties and refills the box reports what it ends with.
    QAbstractItemModel* model = box->model();
    connect(model, &QAbstractItemModel::modelReset, this, &KeyBoxReporter::report,
            Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::rowsInserted, this, &KeyBoxReporter::report,
            Qt::QueuedConnection);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &KeyBoxReporter::report,
            Qt::QueuedConnection);
    connect(box, &QComboBox::currentIndexChanged, this, &KeyBoxReporter::report,
            Qt::QueuedConnection);
    // The box may already hold keys when it is found, and no later signal would tell of them.
    report();
}

void KeyBoxReporter::report() {
    const QComboBox* box = m_box.get();
    const QString line = QStringLiteral("%1 %2\n").arg(box->count()).arg(box->currentText());
    // A refill can queue several calls; the first writes the final state, and the others build the
    // same line and stop here.
    if (line == m_last) {
        return;
    }
    m_last = line;
    const QByteArray bytes = line.toUtf8();
    (void)!::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}
