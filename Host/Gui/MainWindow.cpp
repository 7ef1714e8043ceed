#include "Host/Gui/MainWindow.h"

#include <map>

#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/StringUtils.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Threading/RunOnMainThread.h"

namespace Kestrova {

MainWindow::MainWindow()
	: m_display(new DisplayWidgetMulti(this))
	, m_dataList(new QListWidget(this))
	, m_panels(new QTabWidget(this))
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
	connect(m_panels, &QTabWidget::tabCloseRequested, this, [this](int index) {
		if (AlgorithmController* panel = panelOfPage(m_panels->widget(index)))
			closePanel(panel, true);
	});
	auto refresh = [this](Data*) { auto command = QtHelpers::runOnMainThread([this] { refreshDataList(); }); };
	m_dataModel.signalDataAdded.connect(this, refresh);
	m_dataModel.signalDataRemoved.connect(this, refresh);
	// New data (a robot just created) is framed in the 3D view. The panel that
	// draws it is opened in the same turn of the event loop that added it, so
	// the posted framing runs once the new objects are in the scene.
	m_dataModel.signalDataAdded.connect(this, [this](Data*) {
		auto command = QtHelpers::runOnMainThread([display = QPointer<DisplayWidgetMulti>(m_display)] {
			if (ImageView3D* view = display ? display->view3D(0) : nullptr)
				view->fitCameraToScene();
		});
	});
	updateAlgorithmMenu();
	resize(1280, 800);
	resizeDocks({dock, panelDock}, {150, 600}, Qt::Horizontal);
}

MainWindow::~MainWindow()
{
	disconnectAll();
	for (auto& open : m_open)
		delete open.controller;
	m_open.clear();
}

void MainWindow::updateAlgorithmMenu()
{
	menuBar()->clear();
	QMenu* algorithms = menuBar()->addMenu(tr("&Algorithms"));
	std::map<std::string, QMenu*> categories;
	for (auto* factory : FactoryRegistry::get().algorithmFactories())
		for (const auto& descriptor : factory->algorithmDescriptors())
		{
			auto parts = String::split(descriptor.title, ";");
			std::string category = parts.size() > 1 ? parts.front() : factory->name();
			QMenu*& menu = categories[category];
			if (!menu)
				menu = algorithms->addMenu(QString::fromStdString(category));
			QAction* action = menu->addAction(QString::fromStdString(descriptor.displayName()));
			std::string id = descriptor.id;
			connect(action, &QAction::triggered, this, [this, id] { openAlgorithmById(id); });
		}
}

DataList MainWindow::selection() const
{
	DataList selected;
	DataList all = m_dataModel.all();
	for (int row = 0; row < m_dataList->count(); ++row)
		if (m_dataList->item(row)->isSelected() && static_cast<size_t>(row) < all.size())
			selected.add(all[static_cast<size_t>(row)]);
	return selected;
}

int MainWindow::openPanelCount() const
{
	return static_cast<int>(m_open.size());
}

void MainWindow::openAlgorithmById(const std::string& fullId)
{
	Algorithm* algorithm = FactoryRegistry::get().instantiateAlgorithm(fullId, selection());
	if (!algorithm)
	{
		QMessageBox::information(
			this, tr("Algorithm"), tr("%1 does not accept the selected data.").arg(QString::fromStdString(fullId)));
		return;
	}
	openAlgorithm(algorithm);
}

bool MainWindow::openAlgorithm(Algorithm* algorithm, int)
{
	if (!algorithm)
		return false;
	AlgorithmController* controller = FactoryRegistry::get().createController(algorithm);
	if (!controller)
		controller = new DefaultAlgorithmController(algorithm, algorithm->name());
	controller->setApplicationController(this);
	// A panel asks to be closed from inside its own handlers (after a compute):
	// it is closed once those have returned.
	QPointer<AlgorithmController> guard(controller);
	connect(controller, &AlgorithmController::closeRequestedSignal, this, [this, guard](bool destroyAlgorithm) {
		QMetaObject::invokeMethod(
			this,
			[this, guard, destroyAlgorithm] {
				if (guard)
					closePanel(guard, destroyAlgorithm);
			},
			Qt::QueuedConnection);
	});
	controller->init();
	m_open.push_back({std::unique_ptr<Algorithm>(algorithm), controller});
	QString title = QString::fromStdString(algorithm->name().empty() ? algorithm->id() : algorithm->name());
	// Panels taller than the window scroll instead of stretching the window.
	auto* page = new QScrollArea();
	page->setFrameShape(QFrame::NoFrame);
	page->setWidgetResizable(true);
	page->setWidget(controller);
	m_panels->setCurrentIndex(m_panels->addTab(page, title));
	return true;
}

AlgorithmController* MainWindow::panelOfPage(QWidget* page)
{
	auto* scroll = qobject_cast<QScrollArea*>(page);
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
					page->deleteLater();
					break;
				}
			delete controller;
			it->controller = nullptr;
			// An algorithm that is not destroyed stays with the window until it closes.
			if (destroyAlgorithm)
				m_open.erase(it);
			return;
		}
}

void MainWindow::refreshDataList()
{
	m_dataList->clear();
	for (Data* data : m_dataModel.all())
		m_dataList->addItem(QString::fromStdString(data->name().empty() ? "(unnamed)" : data->name()));
}

}  // namespace Kestrova
