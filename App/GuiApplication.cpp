#include "App/GuiApplication.h"

#include <cstdio>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include "Host/Gui/MainWindow.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Plugin/PluginLoader.h"
#include "Host/Threading/RunOnMainThread.h"

namespace Kestrova {

int runGuiApplication(int argc, char** argv, const std::string& pluginDirectory, const std::string& screenshotPath)
{
	QApplication application(argc, argv);
	QtHelpers::installQtMainThreadDispatcher();
	int exitCode = 0;
	{
		MainWindow window;
		PluginLoader loader(&window);
		loader.loadDirectory(pluginDirectory);
		for (const auto& error : loader.errors())
			std::printf("%s\n", error.c_str());
		window.updateAlgorithmMenu();
		window.show();
		if (!screenshotPath.empty())
		{
			QApplication::processEvents();
			bool saved = window.grab().save(QString::fromStdString(screenshotPath), "PNG");
			std::printf(saved ? "Screenshot written to %s\n" : "Cannot write screenshot %s\n", screenshotPath.c_str());
			exitCode = saved ? 0 : 1;
		}
		else
			exitCode = application.exec();
		QApplication::processEvents();
	}
	QtHelpers::setMainThreadDispatcher({});
	return exitCode;
}

}  // namespace Kestrova
