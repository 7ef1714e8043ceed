#include "Host/Gui/MainWindow.h"

#include <map>

#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>

#include "Host/Algorithms/Algorithm.h"
#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Core/StringUtils.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Gui/DisplayWidgetMulti.h"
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
		QWidget* panel = m_panels->widget(index);
		m_panels->removeTab(index);
		for (auto it = m_open.begin(); it != m_open.end(); ++it)
			if (it->controller == panel)
			{
				delete it->controller;
				m_open.erase(it);
				break;
			}
	});
	auto refresh = [this](Data*) { auto command = QtHelpers::runOnMainThread([this] { refreshDataList(); }); };
	m_dataModel.signalDataAdded.connect(this, refresh);
	m_dataModel.signalDataRemoved.connect(this, refresh);
	updateAlgorithmMenu();
	resize(1280, 800);
	resizeDocks({dock, panelDock}, {180, 340}, Qt::Horizontal);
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
	controller->init();
	m_open.push_back({std::unique_ptr<Algorithm>(algorithm), controller});
	QString title = QString::fromStdString(algorithm->name().empty() ? algorithm->id() : algorithm->name());
	m_panels->setCurrentIndex(m_panels->addTab(controller, title));
	return true;
}

void MainWindow::refreshDataList()
{
	m_dataList->clear();
	for (Data* data : m_dataModel.all())
		m_dataList->addItem(QString::fromStdString(data->name().empty() ? "(unnamed)" : data->name()));
}

}  // namespace Kestrova
