// A drag source for the end-to-end drop run: a small window which, when the left button is
// pressed on it, drags the file named on its command line as a file URL, as a file manager
// does, through the X server's drag-and-drop protocol. It prints how the drag ended.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class CDragSource : public QWidget {
 public:
  explicit CDragSource(const QString& path) : path(path) {
    setWindowTitle("Drag source");
    resize(120, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    drag->setMimeData(data);
    const Qt::DropAction ended = drag->exec(Qt::CopyAction);
    std::printf("%s\n", ended == Qt::CopyAction ? "dropped" : "not dropped");
    std::fflush(stdout);
    // The target asks for the dragged data after the drop, from this program, so it must outlive
    // the drop for a while, as a file manager does.
    QTimer::singleShot(5000, qApp, &QApplication::quit);
  }

 private:
  QString path;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: xdnd_source <file>\n");
    return 2;
  }
  CDragSource source(QString::fromLocal8Bit(argv[1]));
  source.move(0, 0);
  source.show();
  return application.exec();
}
