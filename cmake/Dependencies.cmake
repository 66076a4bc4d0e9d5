# Imported targets for the Debian packages the system links.
#   calydor::wxbase  wxWidgets base library only (threads, mutexes, semaphores, console app)

find_program(WX_CONFIG wx-config REQUIRED)
execute_process(COMMAND ${WX_CONFIG} --cxxflags base OUTPUT_VARIABLE WX_BASE_CXXFLAGS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WX_CONFIG} --libs base OUTPUT_VARIABLE WX_BASE_LIBS
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(WX_BASE_CXXFLAGS UNIX_COMMAND "${WX_BASE_CXXFLAGS}")
separate_arguments(WX_BASE_LIBS UNIX_COMMAND "${WX_BASE_LIBS}")
add_library(calydor_wxbase INTERFACE)
target_compile_options(calydor_wxbase INTERFACE ${WX_BASE_CXXFLAGS})
target_link_libraries(calydor_wxbase INTERFACE ${WX_BASE_LIBS})
add_library(calydor::wxbase ALIAS calydor_wxbase)

find_package(Threads REQUIRED)

#   calydor::lapack  LAPACKE with OpenBLAS (row-major dense factorisations and solves)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CALYDOR_LAPACK REQUIRED IMPORTED_TARGET GLOBAL lapacke openblas)
add_library(calydor::lapack ALIAS PkgConfig::CALYDOR_LAPACK)
