// The two peer plug-ins of the program: the molecule plug-in (its items of
// type 110 hold a TMolecule read from a V2000 molfile) and the drawing tools
// (HTML text items of type 107). The mass plug-in finds them through
// IPluginHost::findPlugin and casts them by identifier. Each holds the
// host interface it works through; the drawing tools also the page their
// reports go on.
#pragma once

#include "iplugins.h"
#include "ipeers.h"

#include <QDate>
#include <QObject>
#include <QRectF>

#include "tkselements.h"

namespace lumatra {

class HostMoleculeItem;
class PageCanvas;

class HostPeer : public QObject, public IPluginInfo {
    Q_OBJECT
    Q_INTERFACES(IPluginInfo)

public:
    HostPeer(const QString& name, const QUuid& id);

    const QString& name() const override { return m_name; }
    const QUuid& id() const override { return m_id; }
    const QUuid& secondId() const override { return m_id; }
    const QString& version() const override { return m_version; }
    const QDate& date() const override { return m_date; }
    void registerPlugin(IPluginHost*) override {}
    void activate() override {}
    void deactivate() override {}
    QString description() const override { return QString(); }
    bool capabilityBit0() const override { return false; }
    bool capabilityBit1() const override { return false; }

private:
    QString m_name;
    QUuid m_id;
    QString m_version;
    QDate m_date;
};

class HostMoleculePeer : public HostPeer, public IMoleculePlugin {
    Q_OBJECT
    Q_INTERFACES(IPluginInfo IMoleculePlugin)

public:
    explicit HostMoleculePeer(IPluginHost& host);

    TMolecule* moleculeOfItem(TCanvasItem* item) override;
    TCanvasItem* createMoleculeItem(const TMolecule* molecule, QtCanvas* canvas) override;

    // A molecule item per record of molfile or SD file text that reads;
    // each record that does not is left out and named in `skipped` with
    // the reason ("record 48 of 200: line 9: unknown symbol \"Tc\""; the
    // reason alone for a file of one record), for the caller to show.
    // None, with the first record's reason in `error`, when no record
    // reads (or the element table beside the program does not).
    QList<HostMoleculeItem*> itemsFromMolfile(const QByteArray& text, QStringList& skipped, QString& error);
    // An empty item for a document to read into.
    HostMoleculeItem* emptyItem();

private:
    bool ensureTable(QString& error);

    IPluginHost& m_host;
    TKSElementTable m_table;
    bool m_tableLoaded = false;
};

class HostDrawingPeer : public HostPeer, public IDrawingTools {
    Q_OBJECT
    Q_INTERFACES(IPluginInfo IDrawingTools)

public:
    HostDrawingPeer(IPluginHost& host, PageCanvas& page);

    TCanvasItem* createTextItem(const QString& html, const QString& typeName, const QString& subtypeName,
                                bool frame, const QPoint& point, bool place) override;

private:
    IPluginHost& m_host;
    PageCanvas& m_page;
};

}  // namespace lumatra
