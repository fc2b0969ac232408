// The configuration list without widgets: presets, upsert, removal, names
// and the bound of 100 entries.
#include "configuration_list.h"

#include <QtTest>

namespace {

// A block whose only non-default field is FinalPosition, used as a marker to tell which block an
// entry holds.
TrajectorySettingsRecord blockWithTarget(qint32 target)
{
    TrajectorySettingsRecord t;
    t.FinalPosition = target;
    return t;
}

// Entry names in list order, taken through each entry's name() rather than its configuration
// string.
QStringList names(const ConfigurationList &list)
{
    QStringList result;
    for (int i = 0; i < list.size(); ++i)
        result << list.at(i).name();
    return result;
}

} // namespace

class TestConfigurationList : public QObject
{
    Q_OBJECT

private slots:
    void presetsComeFirstWithTheirBlock()
    {
        ConfigurationList list;
        // Both presets get the block passed to addPresets.
        list.addPresets(blockWithTarget(7));
        QCOMPARE(names(list), QStringList({"Default configuration", "Low temp configuration"}));
        // A configuration string is the name followed by ';'-separated values; the two presets
        // differ only in the fifth field, 85 versus 45.
        QCOMPARE(list.at(0).configuration, QStringLiteral("Default configuration;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;0"));
        QCOMPARE(list.at(1).configuration, QStringLiteral("Low temp configuration;3;2.2;1.0;45;0.5;1;5;1.0;0;0.5;15.0;0;0"));
        QCOMPARE(list.at(1).block.FinalPosition, 7);
    }

    void upsertAddsThenRefreshesInPlace()
    {
        ConfigurationList list;
        list.addPresets(blockWithTarget(0));
        // The first upsert of a name appends it after the two presets, at index 2.
        ConfigurationList::Upsert first = list.upsert(QStringLiteral("Custom settings"), QStringLiteral("1;a"), blockWithTarget(1));
        QVERIFY(first.added);
        QCOMPARE(first.index, 2);
        list.upsert(QStringLiteral("b.kss"), QStringLiteral("2;b"), blockWithTarget(2));
        // The same name again replaces the values and block in place: added is false and the index
        // stays 2.
        ConfigurationList::Upsert again = list.upsert(QStringLiteral("Custom settings"), QStringLiteral("3;c"), blockWithTarget(3));
        QVERIFY(!again.added);
        QCOMPARE(again.index, 2);
        QCOMPARE(list.size(), 4);
        // The stored configuration is the name, a ';' and the values given.
        QCOMPARE(list.at(2).configuration, QStringLiteral("Custom settings;3;c"));
        QCOMPARE(list.at(2).block.FinalPosition, 3);
        // Names are matched exactly, case included.
        QVERIFY(list.upsert(QStringLiteral("custom settings"), QStringLiteral("4"), {}).added);
    }

    void semicolonsLeaveTheName()
    {
        ConfigurationList list;
        list.addPresets({});
        // Semicolons are stripped from the name, since ';' separates the fields: "a;b;.kss"
        // becomes "ab.kss".
        const ConfigurationList::Upsert made = list.upsert(QStringLiteral("a;b;.kss"), QStringLiteral("3;2.2"), {});
        QCOMPARE(list.at(made.index).configuration, QStringLiteral("ab.kss;3;2.2"));
        QCOMPARE(list.at(made.index).name(), QStringLiteral("ab.kss"));
        // The same file again refreshes that entry.
        QCOMPARE(list.upsert(QStringLiteral("a;b;.kss"), QStringLiteral("4"), {}).index, made.index);
        QCOMPARE(list.size(), 3);
        // remove() strips its argument too: "a;b.kss" becomes "ab.kss", and the index it returns
        // is the one removed.
        QCOMPARE(list.remove(QStringLiteral("a;b.kss")), made.index);
        QCOMPARE(list.size(), 2);
    }

    void removalKeepsItemsInStep()
    {
        ConfigurationList list;
        list.addPresets({});
        list.upsert(QStringLiteral("Custom settings"), QStringLiteral("1"), blockWithTarget(1));
        list.upsert(QStringLiteral("x.kss"), QStringLiteral("2"), blockWithTarget(2));
        // remove() returns the removed index, or -1 when no entry has that name.
        QCOMPARE(list.remove(QStringLiteral("Custom settings")), 2);
        QCOMPARE(list.remove(QStringLiteral("Custom settings")), -1);
        QCOMPARE(names(list), QStringList({"Default configuration", "Low temp configuration", "x.kss"}));
        // x.kss moved up to index 2 with its own block, so names and blocks stay paired.
        QCOMPARE(list.at(2).block.FinalPosition, 2);
    }

    // A full list gives up its oldest settings-file entry, never a preset,
    // "Driver values" or "Custom settings", and never grows beyond 100.
    void theHundredAndFirstEntryReplacesTheOldestFile()
    {
        ConfigurationList list;
        list.addPresets({});
        list.upsert(QStringLiteral("Driver values"), QStringLiteral("d"), {});
        // Two presets, "Driver values", 96 files and "Custom settings" make exactly 100 entries.
        for (int i = 0; i < 96; ++i)
            list.upsert(QStringLiteral("f%1.kss").arg(i), QStringLiteral("%1").arg(i), blockWithTarget(i));
        list.upsert(QStringLiteral("Custom settings"), QStringLiteral("c"), {});
        QCOMPARE(list.size(), ConfigurationList::Capacity);
        // Refreshing the oldest file makes it no younger.
        list.upsert(QStringLiteral("f0.kss"), QStringLiteral("again"), {});

        // When full, nothing is added: the oldest file, f0.kss, is replaced at its index 3, after
        // the presets and "Driver values".
        const ConfigurationList::Upsert first = list.upsert(QStringLiteral("new1.kss"), QStringLiteral("n1"), blockWithTarget(-1));
        QVERIFY(!first.added);
        QCOMPARE(first.replacedName, QStringLiteral("f0.kss"));
        QCOMPARE(first.index, 3);
        QCOMPARE(list.at(3).configuration, QStringLiteral("new1.kss;n1"));
        QCOMPARE(list.at(3).block.FinalPosition, -1);

        const ConfigurationList::Upsert second = list.upsert(QStringLiteral("new2.kss"), QStringLiteral("n2"), {});
        // f1.kss, now the oldest file, goes next.
        QCOMPARE(second.replacedName, QStringLiteral("f1.kss"));
        QCOMPARE(list.size(), ConfigurationList::Capacity);
        // The newest file entries are replaced last.
        for (int i = 2; i < 96; ++i)
            list.upsert(QStringLiteral("more%1.kss").arg(i), QStringLiteral("m"), {});
        QCOMPARE(list.upsert(QStringLiteral("last.kss"), QStringLiteral("l"), {}).replacedName, QStringLiteral("new1.kss"));
        const QStringList kept = names(list);
        for (const char *fixed : {"Default configuration", "Low temp configuration", "Driver values", "Custom settings"})
            QVERIFY2(kept.contains(QLatin1String(fixed)), fixed);
        QCOMPARE(list.size(), ConfigurationList::Capacity);
    }
};

// QTEST_APPLESS_MAIN: the list needs no application object.
QTEST_APPLESS_MAIN(TestConfigurationList)
#include "test_configuration_list.moc"
