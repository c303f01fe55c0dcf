# The engine, the plug-ins and the program itself.
add_subdirectory(engine)
add_subdirectory(program)
