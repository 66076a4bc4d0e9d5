# Imported targets for the Debian packages the system links.
#   calydor::wxbase  wxWidgets base library only (threads, mutexes, semaphores, console app)
#   calydor::wxgui   wxWidgets GTK3 windows (core, base, gl, stc) with OpenGL, GLU and GLX:
#                    the desktop program and its window tests only

find_program(WX_CONFIG wx-config REQUIRED)
execute_process(COMMAND ${WX_CONFIG} --cxxflags base OUTPUT_VARIABLE WX_BASE_CXXFLAGS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WX_CONFIG} --libs base OUTPUT_VARIABLE WX_BASE_LIBS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(WX_BASE_CXXFLAGS UNIX_COMMAND "${WX_BASE_CXXFLAGS}")
separate_arguments(WX_BASE_LIBS UNIX_COMMAND "${WX_BASE_LIBS}")
# The base library's headers are read without windows, except in the targets of the
# desktop program (property CALYDOR_GUI), which read the same headers with windows.
list(REMOVE_ITEM WX_BASE_CXXFLAGS -DwxUSE_GUI=0)
add_library(calydor_wxbase INTERFACE)
target_compile_options(calydor_wxbase INTERFACE ${WX_BASE_CXXFLAGS})
target_compile_definitions(calydor_wxbase INTERFACE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:CALYDOR_GUI>>>:wxUSE_GUI=0>)
target_link_libraries(calydor_wxbase INTERFACE ${WX_BASE_LIBS})
add_library(calydor::wxbase ALIAS calydor_wxbase)

execute_process(COMMAND ${WX_CONFIG} --cxxflags core,base,gl,stc OUTPUT_VARIABLE WX_GUI_CXXFLAGS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WX_CONFIG} --libs core,base,gl,stc OUTPUT_VARIABLE WX_GUI_LIBS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(WX_GUI_CXXFLAGS UNIX_COMMAND "${WX_GUI_CXXFLAGS}")
separate_arguments(WX_GUI_LIBS UNIX_COMMAND "${WX_GUI_LIBS}")
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
add_library(calydor_wxgui INTERFACE)
target_compile_options(calydor_wxgui INTERFACE ${WX_GUI_CXXFLAGS})
target_link_libraries(calydor_wxgui INTERFACE ${WX_GUI_LIBS} OpenGL::GL OpenGL::GLU OpenGL::GLX)
add_library(calydor::wxgui ALIAS calydor_wxgui)

find_package(Threads REQUIRED)

#   calydor::lapack  LAPACKE with OpenBLAS (row-major dense factorisations and solves)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CALYDOR_LAPACK REQUIRED IMPORTED_TARGET GLOBAL lapacke openblas)
add_library(calydor::lapack ALIAS PkgConfig::CALYDOR_LAPACK)
