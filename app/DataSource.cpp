#include "DataSource.h"

#include "Dataset.h"

#include <QComboBox>
#include <QLabel>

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
    m_listField = listField;
    connect(combo, &QComboBox::activated, this, &DataSource::choose);
    fillLookup();
}

void DataSource::fillLookup()
{
    if (!m_combo)
        return;
    m_combo->clear();
    if (m_dataset->active()) {
        for (int row = 0; row < m_dataset->recordCount(); ++row)
            m_combo->addItem(m_dataset->fieldAsString(row, m_listField),
                             m_dataset->fieldAsString(row, m_keyField));
    }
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
        m_dataset->locate(m_keyField, m_combo->itemData(index).toString());
}
