// Lets a window show table-operation progress: binds its controls to the table-progress hooks.
#pragma once

#include <QLabel>
#include <QProgressBar>

// Any control may be null (its hook is cleared). Controls destroyed later are skipped safely.
void BindTableProgress(QProgressBar* bar, QLabel* caption, QLabel* operationName);
