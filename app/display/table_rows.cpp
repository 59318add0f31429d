/*
 * Sets a table up once with its headers, read-only and selecting whole rows. It then writes a
 * row's texts into existing items, creating right-aligned items only for cells that have none.
 */
#include "table_rows.h"

#include <QHeaderView>
#include <QTableWidget>

void setUpReadOnlyTable(QTableWidget* table, const QStringList& headers)
{
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void fillTableRow(QTableWidget* table, int row, const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        QTableWidgetItem* item = table->item(row, c);
        // A cell gets an item the first time it is filled, or after setRowCount has added the row.
        // Existing items only change text, and columns beyond cells.size() are left untouched.
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, c, item);
        }
        item->setText(cells[c]);
    }
}
