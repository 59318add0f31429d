#pragma once
// The read-only, row-selecting tables of the detection page ("目标", "航迹"):
// set up once with their headers, then refilled row by row each frame,
// reusing their items.

#include <QStringList>

class QTableWidget;

void setUpReadOnlyTable(QTableWidget* table, const QStringList& headers);
// Writes `cells` into row `row`, right-aligned, creating items the first time.
void fillTableRow(QTableWidget* table, int row, const QStringList& cells);
