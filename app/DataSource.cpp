#include "DataSource.h"

#include "Dataset.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QLabel>

// One field of every row of a dataset, read from the dataset itself: the list holds no copy
// of its rows, however many departments the hotel has.
class DatasetListModel : public QAbstractListModel
{
public:
    DatasetListModel(Dataset *dataset, const QString &field, QObject *parent)
        : QAbstractListModel(parent)
        , m_dataset(dataset)
        , m_field(field)
    {
    }

    void reset()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !m_dataset->active() ? 0 : m_dataset->recordCount();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_dataset->fieldAsString(index.row(), m_field);
    }

private:
    Dataset *m_dataset;
    QString m_field;
};

DataSource::DataSource(Dataset *dataset, QObject *parent)
    : QObject(parent)
    , m_dataset(dataset)
{
    connect(m_dataset, &Dataset::reset, this, [this] {
        fillLookup();
        showCurrent();
    });
    connect(m_dataset, &Dataset::currentChanged, this, &DataSource::showCurrent);
}

void DataSource::bindLabel(QLabel *label, const QString &field)
{
    m_label = label;
    m_labelField = field;
    showCurrent();
}

void DataSource::bindLookup(QComboBox *combo, const QString &keyField, const QString &listField)
{
    m_combo = combo;
    m_keyField = keyField;
    m_model = new DatasetListModel(m_dataset, listField, this);
    combo->setModel(m_model);
    connect(combo, &QComboBox::activated, this, &DataSource::choose);
    fillLookup();
}

void DataSource::fillLookup()
{
    if (!m_combo)
        return;
    m_model->reset();
    // Nothing is chosen yet, although the first row is current.
    m_combo->setCurrentIndex(-1);
}

void DataSource::showCurrent()
{
    if (!m_label)
        return;
    m_label->setText(m_dataset->active() ? m_dataset->fieldAsString(m_labelField) : QString());
    m_label->adjustSize();
}

void DataSource::choose(int index)
{
    if (index >= 0)
        m_dataset->locate(m_keyField, m_dataset->fieldAsString(index, m_keyField));
}
