#pragma once

#include <memory>
#include <vector>

#include <QMainWindow>

#include "Host/Plugin/ApplicationController.h"
#include "Host/Signals/SignalReceiver.h"
#include "Host/Threading/MainThreadHandOver.h"

class QListWidget;
class QTabWidget;

namespace Kestrova {

class Algorithm;
class AlgorithmController;
class DisplayWidgetMulti;
class LogView;

/// The host's window: the display with its 3D view in the centre, the data
/// model on the left, the open algorithms' panels in tabs on the right, the log
/// below, and a menu of every algorithm the loaded plug-ins offer (grouped by
/// the category before the ';' of their titles). The status bar shows each new
/// warning or error for a few seconds. Lives on the GUI thread; data model
/// signals from other threads and a panel's request to be closed are handed to
/// it through m_handOver, which the destructor closes first; log lines come
/// through the log view's own queue.
class MainWindow : public QMainWindow, public ApplicationController, public SignalReceiver
{
	Q_OBJECT

public:
	MainWindow();
	~MainWindow() override;

	DataModel& dataModel() override { return m_dataModel; }
	/// Takes the algorithm and shows its panel (the plug-ins' controller, or the
	/// generic one when no factory makes a panel for it).
	bool openAlgorithm(Algorithm* algorithm, int flags = 0) override;
	DisplayWidgetMulti* display() override { return m_display; }

	/// Rebuilds the algorithm menu from the factory registry.
	void updateAlgorithmMenu();
	/// The data objects selected in the data list.
	DataList selection() const;
	int openPanelCount() const;
	/// Selects exactly these items of the data list (those the data model holds).
	void setSelection(const DataList& selection);
	LogView* logView() const { return m_logView; }
	/// How long the status bar shows a warning or an error.
	void setProblemMessageTimeout(int milliseconds) { m_problemMessageTimeout = milliseconds; }

private:
	void refreshDataList();
	void openAlgorithmById(const std::string& fullId);
	void showProblem(int level, const QString& category, const QString& text);
	/// The panel shown on a page of the panel tabs (null for another page).
	static AlgorithmController* panelOfPage(QWidget* page);
	/// Removes the panel's tab and destroys the panel, and its algorithm when asked.
	void closePanel(AlgorithmController* controller, bool destroyAlgorithm);

	struct OpenAlgorithm
	{
		std::unique_ptr<Algorithm> algorithm;
		AlgorithmController* controller = nullptr;
	};

	DataModel m_dataModel;
	DisplayWidgetMulti* m_display;
	QListWidget* m_dataList;
	QTabWidget* m_panels;
	LogView* m_logView;
	int m_problemMessageTimeout = 6000;
	std::vector<OpenAlgorithm> m_open;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Kestrova
