/*
 * Builds the host's window around the display: a data list, a tab area for algorithm panels and a
 * log view are docked around it, and an algorithm menu is filled from the factory registry.
 * Choosing a menu entry instantiates the algorithm on the data selected in the list, wraps its
 * controller in a scrollable tab and keeps the algorithm and controller together in m_open until
 * the panel closes. Data model signals and panel close requests are not acted on directly: they
 * post work through m_handOver, which the destructor closes before anything else. List rows carry
 * their Data pointer as an integer, so reads check it against the model.
 */
#include "Host/Gui/MainWindow.h"

#include <algorithm>
#include <map>

#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/Log.h"
#include "Host/Core/StringUtils.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/LogView.h"
#include "Host/Render/ImageView3D.h"

namespace Kestrova {

namespace {

const char* const logCategory = "MainWindow";
/// The data object a row of the data list shows.
constexpr int dataRole = Qt::UserRole;

// Reads back the pointer that refreshDataList stored under dataRole. The data may already have
// left the model, so callers either check it with the model or only compare it.
Data* dataOfItem(const QListWidgetItem* item)
{
	return reinterpret_cast<Data*>(item->data(dataRole).value<quintptr>());
}

/// The selection in the user's words: how many items, and their names.
std::string describeSelection(const DataList& selection)
{
	// Example: items named "a" and "" give: the selection holds 2 items: "a", "(unnamed)".
	if (selection.empty())
		return "nothing is selected";
	std::string names;
	for (Data* data : selection)
		names += (names.empty() ? "\"" : ", \"") + (data->name().empty() ? std::string("(unnamed)") : data->name()) + "\"";
	return "the selection holds " + std::to_string(selection.size()) + (selection.size() == 1 ? " item: " : " items: ") + names;
}

}  // namespace

MainWindow::MainWindow()
	: m_display(new DisplayWidgetMulti(this))
	, m_dataList(new QListWidget(this))
	, m_panels(new QTabWidget(this))
	, m_logView(new LogView(this))
{
	setWindowTitle("Kestrova");
	m_dataList->setSelectionMode(QAbstractItemView::ExtendedSelection);
	auto* dock = new QDockWidget(tr("Data"), this);
	dock->setObjectName("DataDock");
	dock->setWidget(m_dataList);
	addDockWidget(Qt::LeftDockWidgetArea, dock);
	m_panels->setTabsClosable(true);
	auto* panelDock = new QDockWidget(tr("Panels"), this);
	panelDock->setObjectName("PanelDock");
	panelDock->setWidget(m_panels);
	addDockWidget(Qt::RightDockWidgetArea, panelDock);
	setCentralWidget(m_display);
	auto* logDock = new QDockWidget(tr("Log"), this);
	logDock->setObjectName("LogDock");
	logDock->setWidget(m_logView);
	addDockWidget(Qt::BottomDockWidgetArea, logDock);
	connect(m_logView, &LogView::problemShown, this, &MainWindow::showProblem);
	// The sink is removed again in the destructor while the log view still exists.
	Log::addSink(m_logView->sink());
	// Creates the status bar now, so showProblem always finds one.
	statusBar();
	// Closing a tab destroys the algorithm too; a page that holds no panel is ignored.
	connect(m_panels, &QTabWidget::tabCloseRequested, this, [this](int index) {
		if (AlgorithmController* panel = panelOfPage(m_panels->widget(index)))
			closePanel(panel, true);
	});
	// Refreshes are posted rather than run, so a model change signalled off the GUI thread
	// rebuilds the list on it.
	auto refresh = [this](Data*) { m_handOver.post([this] { refreshDataList(); }); };
	m_dataModel.signalDataAdded.connect(this, refresh);
	m_dataModel.signalDataRemoved.connect(this, refresh);
	// New data (a robot just created) is framed in the 3D view. The panel that
	// draws it is opened in the same turn of the event loop that added it, so
	// the posted framing runs once the new objects are in the scene.
	m_dataModel.signalDataAdded.connect(this, [this](Data*) {
		m_handOver.post([this] {
			// view3D(0) is null when the display has no 3D view; then nothing is framed.
			if (ImageView3D* view = m_display->view3D(0))
				view->fitCameraToScene();
		});
	});
	updateAlgorithmMenu();
	resize(1280, 800);
	// Needs the docks already added; the widths apply to the left and right docks, the height to
	// the log dock.
	resizeDocks({dock, panelDock}, {220, 600}, Qt::Horizontal);
	resizeDocks({logDock}, {140}, Qt::Vertical);
}

MainWindow::~MainWindow()
{
	// Posted tasks capture this, so the hand-over is closed before the sink, connections and
	// controllers go.
	m_handOver.close();
	Log::removeSink(m_logView->sink());
	disconnectAll();
	// Entries whose panel was closed hold a null controller, for which delete does nothing;
	// clear() then destroys every kept algorithm through its unique_ptr.
	for (auto& open : m_open)
		delete open.controller;
	m_open.clear();
}

void MainWindow::updateAlgorithmMenu()
{
	// Clearing first lets the menu be rebuilt without duplicate entries.
	menuBar()->clear();
	QMenu* algorithms = menuBar()->addMenu(tr("&Algorithms"));
	std::map<std::string, QMenu*> categories;
	for (auto* factory : FactoryRegistry::get().algorithmFactories())
		for (const auto& descriptor : factory->algorithmDescriptors())
		{
			auto parts = String::split(descriptor.title, ";");
			// A title that splits into more than one part at ';' files the entry under its first
			// part; any other title goes under the factory's name.
			std::string category = parts.size() > 1 ? parts.front() : factory->name();
			// The reference into the map creates each category submenu once, on its first entry.
			QMenu*& menu = categories[category];
			if (!menu)
				menu = algorithms->addMenu(QString::fromStdString(category));
			QAction* action = menu->addAction(QString::fromStdString(descriptor.displayName()));
			// A copy of the id, so the lambda does not depend on the descriptor's lifetime.
			std::string id = descriptor.id;
			connect(action, &QAction::triggered, this, [this, id] { openAlgorithmById(id); });
		}
}

DataList MainWindow::selection() const
{
	DataList selected;
	for (int row = 0; row < m_dataList->count(); ++row)
		if (QListWidgetItem* item = m_dataList->item(row); item->isSelected())
			// The list is refreshed later than the model changes: a removed item is no longer selectable.
			if (Data* data = dataOfItem(item); m_dataModel.contains(data))
				selected.add(data);
	return selected;
}

void MainWindow::setSelection(const DataList& selection)
{
	refreshDataList();
	for (int row = 0; row < m_dataList->count(); ++row)
	{
		QListWidgetItem* item = m_dataList->item(row);
		Data* data = dataOfItem(item);
		item->setSelected(std::find(selection.begin(), selection.end(), data) != selection.end());
	}
}

int MainWindow::openPanelCount() const
{
	return static_cast<int>(m_open.size());
}

void MainWindow::openAlgorithmById(const std::string& fullId)
{
	// Read before instantiating, since the registry decides from the selection whether the
	// algorithm can run.
	const DataList selected = selection();
	Algorithm* algorithm = FactoryRegistry::get().instantiateAlgorithm(fullId, selected);
	if (!algorithm)
	{
		const AlgorithmFactory::Descriptor* descriptor = FactoryRegistry::get().descriptor(fullId);
		const std::string name = descriptor ? descriptor->displayName() : fullId;
		// Example: a descriptor with inputsNeeded "two point clouds" gives "it needs two point
		// clouds"; without a descriptor the id is shown and the user is told to choose other data.
		const std::string needed = descriptor && !descriptor->inputsNeeded.empty() ? "it needs " + descriptor->inputsNeeded
																				   : "choose other data in the data list";
		Log::log(Log::Warning, logCategory,
			"\"" + name + "\" cannot run on the selection: " + needed + "; " + describeSelection(selected) + ".");
		return;
	}
	openAlgorithm(algorithm);
}

bool MainWindow::openAlgorithm(Algorithm* algorithm, int)
{
	// Ownership passes to the window only when the panel is opened; a null algorithm opens
	// nothing.
	if (!algorithm)
		return false;
	AlgorithmController* controller = FactoryRegistry::get().createController(algorithm);
	if (!controller)
		controller = new DefaultAlgorithmController(algorithm, algorithm->name());
	controller->setApplicationController(this);
	// A panel asks to be closed from inside its own handlers (after a compute):
	// it is closed once those have returned, unless its tab was closed meanwhile.
	QPointer<AlgorithmController> panel(controller);
	connect(controller, &AlgorithmController::closeRequestedSignal, this, [this, panel](bool destroyAlgorithm) {
		m_handOver.post([this, panel, destroyAlgorithm] {
			if (panel)
				closePanel(panel, destroyAlgorithm);
		});
	});
	controller->init();
	// From here the window owns the algorithm; its controller is deleted by closePanel or the
	// destructor.
	m_open.push_back({std::unique_ptr<Algorithm>(algorithm), controller});
	QString title = QString::fromStdString(algorithm->name().empty() ? algorithm->id() : algorithm->name());
	// Panels taller than the window scroll instead of stretching the window.
	auto* page = new QScrollArea();
	page->setFrameShape(QFrame::NoFrame);
	page->setWidgetResizable(true);
	page->setWidget(controller);
	// The new tab becomes the current one.
	m_panels->setCurrentIndex(m_panels->addTab(page, title));
	return true;
}

AlgorithmController* MainWindow::panelOfPage(QWidget* page)
{
	auto* scroll = qobject_cast<QScrollArea*>(page);
	// Pages are scroll areas wrapping the controller; a bare controller page is accepted too, any
	// other widget gives null.
	return qobject_cast<AlgorithmController*>(scroll ? scroll->widget() : page);
}

void MainWindow::closePanel(AlgorithmController* controller, bool destroyAlgorithm)
{
	for (auto it = m_open.begin(); it != m_open.end(); ++it)
		if (it->controller == controller)
		{
			for (int index = 0; index < m_panels->count(); ++index)
				if (QWidget* page = m_panels->widget(index); panelOfPage(page) == controller)
				{
					m_panels->removeTab(index);
					// Deleted later because this can run inside the tab widget's own close signal.
					page->deleteLater();
					break;
				}
			delete controller;
			// Cleared so the destructor's delete of a kept entry does nothing.
			it->controller = nullptr;
			// An algorithm that is not destroyed stays with the window until it closes.
			if (destroyAlgorithm)
				m_open.erase(it);
			return;
		}
}

void MainWindow::showProblem(int level, const QString& category, const QString& text)
{
	// Example: a Warning in category "MainWindow" with text "first\nsecond" shows "Warning
	// [MainWindow]: first" for m_problemMessageTimeout milliseconds.
	const QString kind = level >= Log::Error ? tr("Error") : tr("Warning");
	const QString where = category.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(category);
	statusBar()->showMessage(
		QStringLiteral("%1%2: %3").arg(kind, where, text.section(QLatin1Char('\n'), 0, 0)), m_problemMessageTimeout);
}

void MainWindow::refreshDataList()
{
	// The selection outlives the refresh: the user's choice stays when other data come and go.
	const DataList selected = selection();
	m_dataList->clear();
	for (Data* data : m_dataModel.all())
	{
		auto* item = new QListWidgetItem(QString::fromStdString(data->name().empty() ? "(unnamed)" : data->name()));
		item->setData(dataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
		m_dataList->addItem(item);
		item->setSelected(std::find(selected.begin(), selected.end(), data) != selected.end());
	}
}

}  // namespace Kestrova
