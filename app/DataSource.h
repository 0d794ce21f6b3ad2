#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class Dataset;
class DatasetListModel;
class QComboBox;
class QLabel;

/// Binds controls to a dataset's current row: a label shows a field of it, and a lookup combo
/// box lists a field of every row and makes the row the operator chooses current.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataSet() const { return m_dataset; }

    void bindLabel(QLabel *label, const QString &field);
    void bindLookup(QComboBox *combo, const QString &keyField, const QString &listField);

private:
    void fillLookup();
    void showCurrent();
    void choose(int index);

    Dataset *m_dataset;
    QPointer<QLabel> m_label;
    QString m_labelField;
    QPointer<QComboBox> m_combo;
    DatasetListModel *m_model = nullptr;
    QString m_keyField;
};
