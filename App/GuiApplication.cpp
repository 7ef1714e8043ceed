#include "App/GuiApplication.h"

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "App/HeadlessApplication.h"
#include "Host/Algorithms/FactoryRegistry.h"
#include "Host/Gui/DarkTheme.h"
#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Gui/MainWindow.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Plugin/PluginLoader.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Threading/RunOnMainThread.h"

namespace Kestrova {

namespace {

/// Processes events for at least `settle` milliseconds and until the 3D view
/// has drawn a frame after the last posted work (at most ten seconds), so that
/// work posted by the algorithm (meshes shown, progress) is on screen.
void waitUntilDrawn(ImageView3D* view, int settle)
{
	QElapsedTimer timer;
	timer.start();
	const int frames = view ? view->frameCount() : 0;
	if (view)
		view->requestUpdate();
	while (timer.elapsed() < 10000)
	{
		QApplication::processEvents(QEventLoop::AllEvents, 20);
		if (timer.elapsed() >= settle && (!view || view->frameCount() > frames))
			break;
	}
}

/// The window as it is on screen. QWidget::grab does not reliably include the
/// contents of GL widgets, so every visible 3D view paints its own frame over
/// its place in the picture.
QImage captureWindow(MainWindow& window)
{
	QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
	QPainter painter(&image);
	DisplayWidgetMulti* display = window.display();
	for (int i = 0; display && i < display->view3DCount(); ++i)
	{
		ImageView3D* view = display->view3D(i);
		if (!view || !view->isVisible())
			continue;
		const QImage frame = view->grabFramebuffer();
		const QRect target(view->mapTo(&window, QPoint(0, 0)), view->size());
		painter.drawImage(target, frame);
	}
	return image;
}

/// Opens the algorithm's panel with the settings applied and presses its compute
/// button; returns 0 when the algorithm then reports success.
int runInPanel(MainWindow& window, const std::string& fullId, const std::vector<std::pair<std::string, std::string>>& settings,
	std::string& report)
{
	if (!FactoryRegistry::get().descriptor(fullId))
	{
		report = "No algorithm with the id '" + fullId + "'. Use --list to see the available ones.\n";
		return 2;
	}
	std::unique_ptr<Algorithm> algorithm(FactoryRegistry::get().instantiateAlgorithm(fullId, window.selection()));
	if (!algorithm)
	{
		report = "The algorithm '" + fullId + "' cannot run without a selection of input data.\n";
		return 2;
	}
	if (int refused = configureAlgorithm(*algorithm, fullId, settings, report))
		return refused;
	Algorithm* opened = algorithm.get();
	if (!window.openAlgorithm(algorithm.release()))
	{
		report = "The main window did not open the algorithm '" + fullId + "'.\n";
		return 2;
	}
	for (auto* panel : window.findChildren<DefaultAlgorithmController*>())
		if (panel->algorithm() == opened && panel->computeButton() && !panel->computeButton()->isHidden())
		{
			panel->computeButton()->click();
			// A panel that closes itself after computing does so later: the
			// algorithm is still there to be asked.
			const int status = opened->status();
			report = "Algorithm " + fullId + " computed in its panel with status " + std::to_string(status) +
				(status == 0 ? " (success)" : " (failure)") + "\n";
			return status == 0 ? 0 : 1;
		}
	report = "The panel of '" + fullId + "' has no compute button to press.\n";
	return 2;
}

}  // namespace

int runGuiApplication(int argc, char** argv, const GuiOptions& options)
{
	// All 3D views share their GL objects (buffers are kept per share group).
	QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
	QApplication application(argc, argv);
	DarkTheme::apply(application);
	QtHelpers::installQtMainThreadDispatcher();
	int exitCode = 0;
	{
		auto windowOwner = std::make_unique<MainWindow>();
		MainWindow& window = *windowOwner;
		PluginLoader loader(&window);
		loader.loadDirectory(options.pluginDirectory);
		for (const auto& error : loader.errors())
			std::printf("%s\n", error.c_str());
		window.updateAlgorithmMenu();
		window.show();
		ImageView3D* view = window.display() ? window.display()->view3D(0) : nullptr;
		waitUntilDrawn(view, 0);
		if (!options.run.empty())
		{
			std::string report;
			exitCode = options.computeInPanel ? runInPanel(window, options.run, options.settings, report)
											  : runAlgorithm(window, options.run, options.settings, report);
			std::printf("%s", report.c_str());
		}
		if (!options.screenshotPath.empty())
		{
			// A panel loads its robot's meshes on worker threads: give them time to arrive.
			waitUntilDrawn(view, options.computeInPanel ? 4000 : 500);
			const bool saved = captureWindow(window).save(QString::fromStdString(options.screenshotPath), "PNG");
			std::printf(saved ? "Screenshot written to %s\n" : "Cannot write screenshot %s\n", options.screenshotPath.c_str());
			if (!saved)
				exitCode = 1;
		}
		else
			exitCode = application.exec();
		QApplication::processEvents();
		// The window's panels and data (robot streams with their threads) run
		// plug-in code: they go before the loader unloads the plug-ins.
		windowOwner.reset();
		QApplication::processEvents();
	}
	QtHelpers::setMainThreadDispatcher({});
	return exitCode;
}

}  // namespace Kestrova
