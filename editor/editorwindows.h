#pragma once
// Installs the editor's windows where the editor's commands find them: the platform
// ui answered by widgets, the presenters of the dialog requests (editor/core/requests.h)
// and the views of the main window's places. The program calls it once at start;
// each window of the editor registers itself in installEditorWindows().

namespace bw::editor {

void installEditorWindows();

} // namespace bw::editor
