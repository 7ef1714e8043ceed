#include "Tests/Host/Render/GlTestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>

#include "Host/Gui/DarkTheme.h"
#include "Host/Gui/QtMainThreadDispatcher.h"
#include "Host/Render/ImageView3D.h"
#include "Tests/TestSupport/QtApplication.h"

namespace Kestrova {
namespace Testing {

namespace {

/// Starts Xvfb on a display number it picks itself (-displayfd) and returns
/// ":N", or an empty text with the reason. The server gets SIGTERM when this
/// process ends, so no test leaves one behind.
std::string startXvfb(std::string& reason)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
	{
		reason = std::string("pipe failed: ") + std::strerror(errno);
		return {};
	}
	// The write end must survive the exec; everything else is prepared before
	// the fork, because the child may only make async-signal-safe calls.
	const int childFd = fcntl(fds[1], F_DUPFD, 10);
	const std::string fdText = std::to_string(childFd);
	std::vector<std::string> args = {
		"Xvfb", "-displayfd", fdText, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
	std::vector<char*> argv;
	for (auto& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	const pid_t parent = getpid();

	const pid_t pid = fork();
	if (pid == 0)
	{
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		if (getppid() != parent)
			_exit(127);
		const int devNull = open("/dev/null", O_WRONLY);
		if (devNull >= 0)
		{
			dup2(devNull, STDOUT_FILENO);
			dup2(devNull, STDERR_FILENO);
		}
		execvp("Xvfb", argv.data());
		_exit(127);
	}
	close(childFd);
	close(fds[1]);
	if (pid < 0)
	{
		close(fds[0]);
		reason = std::string("fork failed: ") + std::strerror(errno);
		return {};
	}

	// Xvfb writes the display number and a newline once it accepts clients.
	std::string number;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (number.find('\n') == std::string::npos)
	{
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		pollfd p{fds[0], POLLIN, 0};
		if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
			break;
		char buffer[16];
		const ssize_t n = read(fds[0], buffer, sizeof(buffer));
		if (n <= 0)
			break;
		number.append(buffer, static_cast<size_t>(n));
	}
	close(fds[0]);
	if (number.find('\n') == std::string::npos)
	{
		kill(pid, SIGTERM);
		waitpid(pid, nullptr, 0);
		reason = "Xvfb did not start (is the package xvfb installed?)";
		return {};
	}
	number.erase(number.find('\n'));
	return ":" + number;
}

}  // namespace

QApplication* glApplication(std::string* reason)
{
	static std::string failure;
	static QApplication* application = []() -> QApplication* {
		std::string display;
		if (const char* given = std::getenv("KESTROVA_TEST_DISPLAY"); given && *given)
			display = given;
		else
			display = startXvfb(failure);
		if (display.empty())
			return nullptr;
		setenv("DISPLAY", display.c_str(), 1);
		// The offscreen platform draws GL through GLX on that display; unlike xcb it
		// needs no keyboard map (libxkbcommon-x11 reads past its buffers under ASan).
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		// The same pixels on every machine: Mesa's software rasteriser, no GPU.
		if (!std::getenv("KESTROVA_TEST_DISPLAY"))
			setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
		// One GL share group for every view, as the application sets it.
		QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
		// Panels look as in the application (their screenshots go into the documentation).
		QApplication& made = qtApplication();
		DarkTheme::apply(made);
		return &made;
	}();
	if (!application && reason)
		*reason = failure;
	// Work handed to the main thread runs in this application's event loop, as in
	// the application; again at every call, since a test may have replaced it.
	if (application)
		QtHelpers::installQtMainThreadDispatcher();
	return application;
}

QImage renderView(ImageView3D& view, int width, int height)
{
	view.resize(width, height);
	if (!view.isVisible())
		view.show();
	const int before = view.frameCount();
	view.update();
	QElapsedTimer timer;
	timer.start();
	while (view.frameCount() == before && timer.elapsed() < 10000)
		QApplication::processEvents(QEventLoop::AllEvents, 20);
	QImage image = view.grabFramebuffer();
	if (image.devicePixelRatio() != 1.0)
		image = image.scaled(width, height);
	return image.convertToFormat(QImage::Format_RGB32);
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
	return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
		std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace Testing
}  // namespace Kestrova
