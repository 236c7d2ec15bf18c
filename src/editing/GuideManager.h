#pragma once

#include <QList>
#include <QObject>
#include <QUuid>

// One ruler guide: a straight alignment line across the page. Guides are not
// part of any document; they are shared by all editor windows for the run.
struct Guide {
    enum class GuideOrientation { horizontal, vertical };

    QUuid id = QUuid::createUuid();
    GuideOrientation orientation = GuideOrientation::horizontal;
    // Across the orientation, in the units and origin of the rulers that made it.
    double position = 0.0;

    bool operator==(const Guide&) const = default;
};

// The store of the ruler guides, in the order they were added. The rulers
// append, the guide views change and remove entries while they drag, and
// "Clear All Guides" empties the list; all on the main thread.
class GuideManager : public QObject {
    Q_OBJECT
public:
    explicit GuideManager(QObject* parent = nullptr);

    const QList<Guide>& guides() const { return m_guides; }
    void setGuides(QList<Guide> guides);

    // Flipped by every updateGuide: observers react to the flip, not the value.
    bool guideDidChange() const { return m_guideDidChange; }

    // Moves the first guide with `id` to `position`. An unknown id changes
    // nothing; a known one flips guideDidChange even when the position is the same.
    void updateGuide(const QUuid& id, double position);

signals:
    void guidesChanged();
    void guideDidChangeChanged();
    // Sent for every change of the published values and once more after an
    // update, as the views expect.
    void changed();

private:
    QList<Guide> m_guides;
    bool m_guideDidChange = false;
};
