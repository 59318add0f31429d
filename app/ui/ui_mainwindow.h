/*
 * Holds raw pointers to every widget, layout, action and menu of the main window, grouped page by
 * page and then by the status strip below the pages. Only QChartView comes from a full header.
 * Every other class is forward-declared, so a file that calls widget methods must include those
 * headers itself, as uiinitializer.cpp does for QLabel, QProgressBar and QTabWidget. The class has
 * no constructor, so each pointer is indeterminate until assigned, and code must run setupUi
 * before reading any of them.
 */
#pragma once
// Widget tree of the main window. The object names are the interface: the
// window's slots bind to them by name and every helper finds its widgets here.
// The record owns nothing; the widgets belong to the Qt parent tree.

#include <QtCharts/QChartView>

// Forward declarations keep this header light: through these names, a pointer can be stored but
// not dereferenced.
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QVBoxLayout;
class QWidget;

// A plain record with all members public, so any holder of the tree can reach any widget directly.
class Ui_MainWindow {
public:
    QAction* txFileSel;
    QAction* action_log;
    QAction* action_exportImage;
    QAction* action_exportData;
    QAction* action_Varnex;
    QAction* Cali_emission;
    QAction* Cali_receive;
    QAction* PCIe_test;
    QAction* PCIe_performance;
    QAction* File_send;
    QAction* File_receive;

    QWidget* centralwidget;
    QWidget* displayControls;  // the display choices under the pages
    QGridLayout* gridLayout_10;
    // Pages by index: 0 transmit, 1 receive, 2 detection, 3 parameters. UIInitializer selects
    // index 0 at start-up.
    QTabWidget* tabWidget_main;

    QWidget* tab_tx;
    QVBoxLayout* verticalLayout_4;
    // Like tabWidget_rx and tabWidget_detect, this inner tab widget is reset to its first page at
    // start-up.
    QTabWidget* tabWidget_tx;
    QWidget* tab_4;
    QVBoxLayout* verticalLayout_5;
    QWidget* plotwidget_tx;
    QWidget* specwidget_tx;
    QComboBox* comboBox_Txch;
    QWidget* tab_6;
    QGridLayout* gridLayout_4;
    QtCharts::QChartView* chartView;

    QWidget* tab_rx;
    QGridLayout* gridLayout_3;
    QTabWidget* tabWidget_rx;
    QWidget* tab_8;
    QVBoxLayout* verticalLayout_7;
    QWidget* plotwidget_rx;
    QWidget* specwidget_rx;
    QComboBox* comboBox_Rxch;
    QWidget* tab_9;
    QGridLayout* gridLayout_5;
    QtCharts::QChartView* rxchartView;

    QWidget* tab_detect;
    QVBoxLayout* verticalLayout_9;
    QTabWidget* tabWidget_detect;
    QWidget* tab_11;
    QGridLayout* gridLayout_6;
    QWidget* specwidget_rd;
    QWidget* tab_10;
    QGridLayout* gridLayout_7;
    QWidget* specwidget_step1;
    QWidget* tab_12;
    QGridLayout* gridLayout_8;
    QWidget* specwidget_step2;
    QWidget* tab_13;
    QGridLayout* gridLayout_9;
    QWidget* specwidget_step3;
    QWidget* tab_targets;
    QGridLayout* gridLayout_targets;
    QTableWidget* targetTable;
    QWidget* tab_tracks;
    QGridLayout* gridLayout_tracks;
    QTableWidget* trackTable;
    QWidget* tab_situation;
    QGridLayout* gridLayout_situation;
    QWidget* situationPlot;

    QWidget* tab_para;
    QVBoxLayout* verticalLayout_2;
    QGroupBox* groupBox;
    QGridLayout* gridLayout_2;
    QLabel* label_5;
    QSpinBox* spinBox_freq;
    QLabel* label_8;
    QLabel* label_7;
    QSpinBox* spinBox_bandwidth;
    QLabel* label_9;
    QGroupBox* groupBox_2;
    QGridLayout* gridLayout_12;
    QLabel* label_10;
    QSpinBox* spinBox_tx_rate;
    QLabel* label_12;
    QLabel* label_14;
    QSpinBox* spinBox_tx_gain;
    QLabel* label_13;
    QGroupBox* groupBox_3;
    QGroupBox* groupBox_detection;
    QGridLayout* gridLayout_detection;
    QLabel* label_cfarMethod;
    // The detection settings: the method choice, the false-alarm probability as free text in a
    // line edit, and guard and training cell counts given separately along range and Doppler.
    QComboBox* cfarMethod;
    QLabel* label_cfarPfa;
    QLineEdit* cfarPfa;
    QLabel* label_cfarGuard;
    QSpinBox* cfarGuardRange;
    QSpinBox* cfarGuardDoppler;
    QLabel* label_cfarTrain;
    QSpinBox* cfarTrainRange;
    QSpinBox* cfarTrainDoppler;
    // The array: transmit beam steering, element spacing, angle estimator.
    QGroupBox* groupBox_array;
    QGridLayout* gridLayout_array;
    QLabel* label_txSteer;
    QSpinBox* spinBox_txSteer;
    QLabel* label_arraySpacing;
    QDoubleSpinBox* doubleSpinBox_arraySpacing;
    QLabel* label_doaMethod;
    QComboBox* comboBox_doaMethod;
    // Holds the receive rate and gain spin boxes, in the same label, box, label layout as the
    // transmit group in gridLayout_12.
    QGridLayout* gridLayout_11;
    QLabel* label_11;
    QSpinBox* spinBox_rx_rate;
    QLabel* label_16;
    QLabel* label_15;
    QSpinBox* spinBox_rx_gain;
    QLabel* label_17;
    QHBoxLayout* horizontalLayout;
    // Each of the two buttons is followed by its own status lamp: data_proc_done for Data_Proc and
    // div_ok for Data_Div. Both lamps are greyed at start-up with the device lamps.
    QPushButton* Data_Proc;
    QLabel* data_proc_done;
    QLineEdit* Channel_Sel;
    QPushButton* Data_Div;
    QLabel* div_ok;
    // "保存" records every receive channel of the newest block, where the
    // current device delivers them; off by default.
    QCheckBox* checkBox_saveAllChannels;

    QWidget* tab;

    QWidget* tab_2;
    QGridLayout* gridLayout_14;
    QGridLayout* gridLayout_13;
    QLabel* label_19;
    // Twelve line edits, each declared after its label, give free-text inputs rather than
    // range-limited spin boxes.
    QLineEdit* lineEdit_Pt;
    QLabel* label_26;
    QLineEdit* lineEdit_Nint;
    QLabel* label_20;
    QLineEdit* lineEdit_G;
    QLabel* label_25;
    QLineEdit* lineEdit_pw;
    QLabel* label_21;
    QLineEdit* lineEdit_f;
    QLabel* label_28;
    QLineEdit* lineEdit_NF;
    QLabel* label_22;
    QLineEdit* lineEdit_RCS;
    QLabel* label_27;
    QLineEdit* lineEdit_SNR;
    QLabel* label_24;
    QLineEdit* lineEdit_Bf;
    QLabel* label_30;
    QLineEdit* lineEdit_Ls;
    QLabel* label_23;
    QLineEdit* lineEdit_Bs;
    QLabel* label_29;
    QLineEdit* lineEdit_La;
    QLabel* label_Rresult;
    QPushButton* pushButton_Rcal;

    QWidget* tab_log;
    QVBoxLayout* verticalLayout_8;
    // When console mirroring is on, both mirrors write here: standard output in black and standard
    // error in red.
    QTextBrowser* logTextBrowser;

    QComboBox* deviceSel;
    QPushButton* sendButton;
    QPushButton* receiveButton;
    QPushButton* saveButton;
    QPushButton* playbackButton;
    QPushButton* send_PC_reset;
    QPushButton* dataclearButton;
    QPushButton* trashEmptyButton;
    QPushButton* UDP_Mode_Button;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_18;
    // Shows "-- ℃" from start-up until something sets a reading.
    QLabel* PCIe_temp;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_31;
    // Set to the range 0–100, so its value is the usage percentage of "/".
    QProgressBar* diskProgressBar;

    QGridLayout* gridLayout;
    QLabel* label;
    // Each lamp label below follows its caption label. All of them start grey at the lamp size
    // used by UIInitializer.
    QLabel* PCIe_status;
    QLabel* label_3;
    QLabel* auroraA_led;
    QLabel* label_4;
    QLabel* auroraB_led;
    QLabel* label_2;
    QLabel* Tx_status;
    QLabel* label_6;
    QLabel* Rx_status;

    QMenuBar* menubar;
    QMenu* menu;
    QMenu* menu_2;

    // UIInitializer::initializeUI calls this before any other step, since every later step
    // dereferences these pointers.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};

namespace Ui {
// Adds nothing, so code can name the same tree as Ui::MainWindow.
class MainWindow : public Ui_MainWindow {};
}  // namespace Ui
