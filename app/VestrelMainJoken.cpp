// The condition list: its grid, adding and deleting conditions.

#include "app/VestrelMain.h"
#include "components/StringGridEx.h"

void TfrmVestrelMain::SetUpConditionGrid() {
    sgeJokenItiran->setColCount(5);
    sgeJokenItiran->setRowCount(11);
}

void TfrmVestrelMain::bJokenAddClick() {}

void TfrmVestrelMain::bJokenDelClick() {}

void TfrmVestrelMain::sgeJokenItiranDrawCell(QPainter& /*canvas*/, int /*ACol*/, int /*ARow*/,
                                             const QRect& /*Rect*/, TGridDrawState /*State*/) {}
