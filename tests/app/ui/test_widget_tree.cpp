/*
 * Builds the generated Ui_MainWindow form into a bare QMainWindow and checks the form alone, with
 * no application logic connected: the window's name, title and minimum size, control texts, spin
 * box ranges, tab order, channel lists, plot heights and menu contents. SetUp runs setupUi before
 * every test, so each test starts from a freshly built window. Some tests reach widgets through
 * the ui members; others look them up by object name on the window, through textOf or findChild,
 * so a renamed widget fails there instead of breaking the build.
 */
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class WidgetTree : public ::testing::Test {
protected:
    void SetUp() override { ui.setupUi(&window); }

    // Finds the object by name anywhere under the window and reads the text property its class
    // has. "<missing>" and "<no text>" match no expected text, so a missing widget or an unhandled
    // class fails with a readable value.
    QString textOf(const char* name)
    {
        QObject* o = window.findChild<QObject*>(QString::fromLatin1(name));
        if (!o)
            return QStringLiteral("<missing>");
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(o))
            return l->text();
        if (auto* e = qobject_cast<QLineEdit*>(o))
            return e->text();
        if (auto* g = qobject_cast<QGroupBox*>(o))
            return g->title();
        return QStringLiteral("<no text>");
    }

    QMainWindow window;
    // ui only holds pointers to children owned by window, which is declared first and so outlives
    // them.
    Ui_MainWindow ui;
};

TEST_F(WidgetTree, WindowTitleAndSize)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("信号处理原理样机"));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
}

TEST_F(WidgetTree, ControlsCarryTheirTexts)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"sendButton", "发送"},          {"receiveButton", "接收"},
        {"saveButton", "保存"},          {"playbackButton", "回放"},
        {"send_PC_reset", "复位"},       {"dataclearButton", "清空保存"},
        {"trashEmptyButton", "清空回收站"}, {"UDP_Mode_Button", "设置该节点为主机"},
        {"label_18", "PCIe 温度："},     {"PCIe_temp", "0 ℃"},
        {"label_31", "磁盘状况："},      {"label", "PCIe 状态"},
        {"label_3", "光口 A 状态"},      {"label_4", "光口 B 状态"},
        {"label_2", "Tx状态"},           {"label_6", "Rx状态"},
        {"PCIe_status", "PCIe"},         {"auroraA_led", "LedA"},
        {"Tx_status", "LedTx"},          {"Rx_status", "LedRx"},
        {"groupBox", "系统参数"},        {"groupBox_2", "发射参数"},
        {"groupBox_3", "接收参数"},      {"Data_Proc", "数据处理"},
        {"Data_Div", "数据提取"},        {"data_proc_done", "proc_sta"},
        {"label_Rresult", "最大探测距离: 0 km"}, {"pushButton_Rcal", "开始计算"},
        {"lineEdit_Pt", "320"},          {"lineEdit_G", "19"},
        {"lineEdit_f", "2.6"},           {"lineEdit_RCS", "0.01"},
        {"lineEdit_Bf", "260"},          {"lineEdit_Bs", "122.88"},
        {"lineEdit_Nint", "256"},        {"lineEdit_pw", "2"},
        {"lineEdit_NF", "6"},            {"lineEdit_SNR", "17.9"},
        {"lineEdit_Ls", "11"},           {"lineEdit_La", "0.1"},
        {"label_19", "发射功率(W)"},     {"label_24", "滤波器带宽(MHz)"},
    };
    // Each failure is tagged with the object name, since all the cases share one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(textOf(c.name), QString::fromUtf8(c.text)) << c.name;
}

TEST_F(WidgetTree, SpinBoxesHaveTheirRangesAndNoArrows)
{
    const struct {
        QSpinBox* box;
        int minimum, maximum, value;
    } cases[] = {
        {ui.spinBox_freq, 10, 6000, 2600},       {ui.spinBox_bandwidth, 10, 400000, 30720},
        {ui.spinBox_tx_rate, 10, 122880, 10},    {ui.spinBox_tx_gain, 10, 60, 60},
        {ui.spinBox_rx_rate, 10, 122880, 10},    {ui.spinBox_rx_gain, 10, 60, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        EXPECT_EQ(c.box->minimum(), c.minimum);
        EXPECT_EQ(c.box->maximum(), c.maximum);
        EXPECT_EQ(c.box->value(), c.value);
        EXPECT_EQ(c.box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        // QSpinBox clamps a value below its minimum; for spinBox_freq, 0 becomes 10.
        c.box->setValue(0);  // refused by the minimum
        EXPECT_EQ(c.box->value(), c.minimum);
    }
}

TEST_F(WidgetTree, FirstTabOfEveryTabWidgetIsCurrent)
{
    EXPECT_EQ(ui.tabWidget_main->tabText(ui.tabWidget_main->currentIndex()), QStringLiteral("发射波形"));
    EXPECT_EQ(ui.tabWidget_tx->tabText(ui.tabWidget_tx->currentIndex()), QStringLiteral("Tab 1"));
    EXPECT_EQ(ui.tabWidget_rx->tabText(ui.tabWidget_rx->currentIndex()), QStringLiteral("Tab 1"));
    EXPECT_EQ(ui.tabWidget_detect->tabText(ui.tabWidget_detect->currentIndex()), QStringLiteral("RD图"));
}

TEST_F(WidgetTree, PagesInTabOrder)
{
    const QStringList mainTabs = {"发射波形", "接收波形", "探测结果", "参数设置", "节点状态", "工具", "日志"};
    // The count is asserted first, so the indexed loop below stays in range.
    ASSERT_EQ(ui.tabWidget_main->count(), mainTabs.size());
    for (int i = 0; i < mainTabs.size(); ++i)
        EXPECT_EQ(ui.tabWidget_main->tabText(i), mainTabs[i]);
    const QStringList detectTabs = {"RD图", "step1", "step2", "step3", "目标", "航迹", "态势"};
    ASSERT_EQ(ui.tabWidget_detect->count(), detectTabs.size());
    for (int i = 0; i < detectTabs.size(); ++i)
        EXPECT_EQ(ui.tabWidget_detect->tabText(i), detectTabs[i]);
    EXPECT_EQ(ui.tabWidget_detect->widget(0)->objectName(), QStringLiteral("tab_11"));
}

TEST_F(WidgetTree, ChannelBoxesListEightChannels)
{
    // Both boxes hold items "1" to "8", with the first selected.
    for (QComboBox* box : {ui.comboBox_Txch, ui.comboBox_Rxch}) {
        ASSERT_EQ(box->count(), 8);
        EXPECT_EQ(box->itemText(0), QStringLiteral("1"));
        EXPECT_EQ(box->itemText(7), QStringLiteral("8"));
        EXPECT_EQ(box->currentIndex(), 0);
    }
    // The device list starts empty in the form.
    EXPECT_EQ(ui.deviceSel->count(), 0);
}

TEST_F(WidgetTree, PlotAreasAreAtLeast150PixelsHigh)
{
    for (const char* name : {"plotwidget_tx", "specwidget_tx", "plotwidget_rx", "specwidget_rx", "specwidget_rd",
                             "specwidget_step1", "specwidget_step2", "specwidget_step3", "situationPlot"}) {
        QWidget* w = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        // Exactly 150, not merely at least, for each plot area.
        EXPECT_EQ(w->minimumHeight(), 150) << name;
    }
}

TEST_F(WidgetTree, MenusHoldOnlyTheirActions)
{
    EXPECT_EQ(ui.menu->title(), QStringLiteral("文件"));
    EXPECT_EQ(ui.menu_2->title(), QStringLiteral("帮助"));
    const QList<QAction*> fileActions = ui.menu->actions();
    // Six entries: two actions, a separator, one action, a separator, then the two export actions.
    ASSERT_EQ(fileActions.size(), 6);
    EXPECT_EQ(fileActions[0], ui.txFileSel);
    EXPECT_TRUE(fileActions[1]->isSeparator());
    EXPECT_EQ(fileActions[2], ui.action_log);
    EXPECT_TRUE(fileActions[3]->isSeparator());
    EXPECT_EQ(fileActions[4], ui.action_exportImage);
    EXPECT_EQ(fileActions[4]->text(), QStringLiteral("导出图像"));
    EXPECT_EQ(fileActions[5], ui.action_exportData);
    EXPECT_EQ(fileActions[5]->text(), QStringLiteral("导出数据"));
    ASSERT_EQ(ui.menu_2->actions().size(), 1);
    EXPECT_EQ(ui.menu_2->actions()[0]->text(), QStringLiteral("关于 ZELT"));
    // An empty associatedWidgets list means the action was added to no menu or toolbar, so only
    // code can trigger it.
    for (QAction* hidden : {ui.Cali_emission, ui.Cali_receive, ui.PCIe_test, ui.PCIe_performance, ui.File_send,
                            ui.File_receive})
        EXPECT_TRUE(hidden->associatedWidgets().isEmpty()) << hidden->objectName().toStdString();
    // A hidden action still carries its text.
    EXPECT_EQ(ui.File_send->text(), QStringLiteral("读取发送文件"));
}

}  // namespace
